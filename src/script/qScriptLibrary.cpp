// The table of the script library, made from its rows in qScriptFunctionList.h, in their order.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"

namespace ytk {

const std::vector<TScriptLibraryEntry>& ScriptLibrary() {
  static const std::vector<TScriptLibraryEntry> table = {
#define YTK_SCRIPT_FN(family, handler, declaration) {TScriptFamily::family, declaration, handler},
#define YTK_SCRIPT_WIN_FN(family, handler, declaration) {TScriptFamily::family, declaration, YTK_WIN_HANDLER(handler)},
#include "script/qScriptFunctionList.h"
  };
  return table;
}

}  // namespace ytk

// The application manifest ytk.exe carries, read back from the program file as Windows reads it
// before the start: the administrator's full rights, the systems the program knows, long paths,
// and windows that Windows scales as a whole; and the flags of its PE header that Windows reads
// at the start.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/pe/qPELoader.h"
#include "core/text/qText.h"
#include "core/files/qxml.h"

namespace ytk {
namespace {

constexpr WORD kManifestType = 24;  // RT_MANIFEST
constexpr WORD kProcessManifest = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID

std::string ProgramManifest() {
  HMODULE exe = LoadLibraryExA(YTK_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!exe) return {};
  std::string text;
  if (HRSRC res = FindResourceA(exe, MAKEINTRESOURCEA(kProcessManifest), MAKEINTRESOURCEA(kManifestType))) {
    HGLOBAL data = LoadResource(exe, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (bytes) text.assign(static_cast<const char*>(bytes), SizeofResource(exe, res));
  }
  FreeLibrary(exe);
  return text;
}

TEST(ProgramManifest, AsksForAdministratorRightsAndNamesTheSystemsAndSettings) {
  const std::string text = ProgramManifest();
  ASSERT_FALSE(text.empty()) << "no manifest in " << YTK_EXE;
  TXMLParser xml;
  xml.Parse(text);
  const TXMLToken* level = xml.FindPath("assembly\\trustInfo\\security\\requestedPrivileges\\requestedExecutionLevel");
  ASSERT_NE(level, nullptr) << text;
  EXPECT_EQ(level->GetAttr("level", ""), "requireAdministrator");
  EXPECT_EQ(level->GetAttr("uiAccess", ""), "false");

  const TXMLToken* systems = xml.FindPath("assembly\\compatibility\\application");
  ASSERT_NE(systems, nullptr) << text;
  std::vector<std::string> ids;
  for (int32_t i = 0; i < systems->Children.Count(); ++i) {
    const TXMLToken* t = systems->Children.GetItem(i);
    if (SameText(t->Name, "supportedOS")) ids.push_back(AnsiLowerCase(t->GetAttr("Id", "")));
  }
  // Windows 10 and 11, 8.1, 8, 7.
  EXPECT_EQ(ids, (std::vector<std::string>{"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}));

  const TXMLToken* settings = xml.FindPath("assembly\\application\\windowsSettings");
  ASSERT_NE(settings, nullptr) << text;
  const TXMLToken* longPaths = settings->Children.FindByName("longPathAware");
  const TXMLToken* dpi = settings->Children.FindByName("dpiAware");
  ASSERT_TRUE(longPaths && dpi) << text;
  EXPECT_EQ(Trim(longPaths->GetText()), "true");
  EXPECT_EQ(Trim(dpi->GetText()), "false");
}

// Terminal-server aware: on a Remote Desktop host Windows otherwise answers the Windows-folder
// queries of the program with the user's private copy, which the work folder and the Userinit
// repair build on.
TEST(ProgramHeader, IsTerminalServerAware) {
  std::string file;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_EXE, file));
  ASSERT_GE(file.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, file.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  const size_t at = static_cast<size_t>(dos.e_lfanew);
  ASSERT_LE(at, file.size());
  ASSERT_GE(file.size() - at, sizeof(IMAGE_NT_HEADERS64));
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, file.data() + at, sizeof nt);
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  ASSERT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  EXPECT_NE(nt.OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, 0)
      << std::hex << nt.OptionalHeader.DllCharacteristics;
}

// Windows loads the DLLs of the import table before the program's first line, each from the
// program's folder first unless it is a Known DLL: these four would run a copy planted beside
// the program. They are loaded at their first call instead, after the search is limited to the
// system folder.
TEST(ProgramHeader, ImportsNoLibraryOutsideTheKnownDllsThatAPlantedCopyCouldReplace) {
  TPEImageLoader image;
  ASSERT_TRUE(image.LoadFromFile(YTK_EXE));
  ASSERT_TRUE(image.ReadSectionTable());
  TImportList imports;
  ASSERT_TRUE(image.GetImportList(imports));
  std::vector<std::string> names;
  for (const TImportItem& i : imports) names.push_back(AnsiLowerCase(i.DllName));
  EXPECT_NE(std::find(names.begin(), names.end(), "kernel32.dll"), names.end());
  for (const char* dll : {"version.dll", "wininet.dll", "crypt32.dll", "comctl32.dll"})
    EXPECT_EQ(std::find(names.begin(), names.end(), dll), names.end()) << dll;
}

}  // namespace
}  // namespace ytk

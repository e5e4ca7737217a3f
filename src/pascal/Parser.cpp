// Recursive-descent compiler of the script language and of registered declaration texts.
#include "pascal/Parser.h"

#include <mutex>
#include <unordered_map>

#include "core/text/qText.h"
#include "pascal/Lexer.h"

namespace ytk::pas {

namespace {

// Longest routine nesting (a routine declared inside a routine ...).
constexpr int kMaxRoutineLevel = 16;
// Elements one set constructor may expand to ('a'..'z' is 26); bounds hostile ranges.
constexpr int64_t kMaxSetRange = 4096;
// Declaration texts kept parsed; the library has 221, rules add seven.
constexpr size_t kMaxCachedDeclarations = 4096;

// Ends the parse and carries its own position. CompileProgram and ParseDeclarationText catch it. A
// ScriptError from a value conversion is turned into one wherever the position is at hand.
struct ParseErr {
  std::string message;
  int row;
  int col;
};

// The type of a variable that holds an object of class C.
TypeRef ObjectType(const ClassInfo* c) {
  auto t = std::make_shared<TypeInfo>();
  t->kind = TypeKind::Object;
  t->name = c->name;
  // StaticClass reads this pointer back, which is how 'with' and the member checks know the class.
  // It is borrowed, so the class must outlive the type.
  t->cls = c;
  return t;
}

// Supplies the "found" part of the messages built by Expected. Numbers and string constants are
// named by kind only, without their content.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "end of file";
    case Tok::Ident: return "identifier '" + t.text + "'";
    case Tok::Keyword: return "'" + t.upper + "'";
    case Tok::Integer:
    case Tok::Float: return "number";
    case Tok::String: return "string constant";
    case Tok::Symbol: return "'" + t.text + "'";
    case Tok::Error: return t.text;
  }
  // Not reached for the listed kinds; it gives the function a result on every path.
  return "?";
}

// Decides what may stand left of ":=" and what may be passed to a var parameter. Calls and
// constants are refused. A typed constant at program level is declared as a variable, so it
// passes.
bool IsLValue(const Node* n) {
  return n->kind == NK::Var || n->kind == NK::Index || n->kind == NK::Member || n->kind == NK::PropIndex;
}

// Compiles in one pass: tokens are pulled from the lexer on demand, names are resolved as they are
// met, and the tree refers to variables by frame level and slot. A name therefore has to be
// declared before it is used, with forward headings for routines that call each other. An instance
// serves one text, through either CompileInto or ParseDeclaration, each of which pushes the
// outermost scope itself.
class Parser {
 public:
  Parser(std::string_view text, const Unit& host, bool declarationText)
      : lex_(text, declarationText), host_(host) {}
  // Token texts are copies of the script (database scripts are wiped after their run).
  ~Parser() {
    // Tokens are never removed from toks_ during the parse, so this loop reaches each one that was
    // stored, also when an exception ended the parse.
    for (Token& t : toks_) {
      WipeString(t.text);
      WipeString(t.upper);
    }
  }

  void CompileInto(Program* prog, const std::vector<TypeRef>& hostVarTypes);
  // Where the parser stands, for errors raised below it (a conversion in a constant).
  std::pair<int, int> Where() const {
    // Skip can leave pos_ one past the last token read, so the index is clamped to the last token.
    // With no token read yet the position is 1:1.
    if (toks_.empty()) return {1, 1};
    const Token& t = toks_[pos_ < toks_.size() ? pos_ : toks_.size() - 1];
    return {t.row, t.col};
  }
  void ParseDeclaration(RoutineDecl* out, std::vector<std::string>* typeNames);

 private:
  // One declared name. Var uses ref, level, index and type; Const uses val; Type uses type;
  // Routine uses the pointer, whose target is owned by the Program being built.
  struct Entry {
    enum class K : uint8_t { Var, Const, Type, Routine };
    explicit Entry(K kind) : k(kind) {}
    K k;
    bool ref = false;  // Var: a var parameter
    int level = 0;
    int index = -1;
    TypeRef type;
    Value val;
    Routine* routine = nullptr;
  };
  // The names of one block. Several scopes can share a frame: an exception handler with a variable
  // gets its own scope but takes its slot from the surrounding routine.
  struct Scope {
    std::unordered_map<std::string, Entry> names;
    Routine* routine;  // whose frame the slots belong to
    int level;
  };
  // An open 'with' object: its class for looking up names, and the hidden slot that holds it at
  // run time.
  struct WithEntry {
    const ClassInfo* cls;
    int level;
    int index;
  };

  // Tokens
  const Token& Cur() { return Ahead(0); }
  // Reads as many tokens as needed and turns an error token into a ParseErr. The returned
  // reference points into toks_ and can become invalid when another token is appended, so use or
  // copy it before parsing on.
  const Token& Ahead(size_t n) {
    while (toks_.size() <= pos_ + n) {
      Token t = lex_.Next();
      if (t.kind == Tok::Error) throw ParseErr{t.text, t.row, t.col};
      toks_.push_back(std::move(t));
    }
    return toks_[pos_ + n];
  }
  // The token is read before it is passed, so pos_ never runs more than one place beyond the
  // stored tokens.
  void Skip() {
    Cur();
    ++pos_;
  }
  // The word must be given in upper case, since it is compared with upper.
  bool IsKw(const char* kw) { return Cur().kind == Tok::Keyword && Cur().upper == kw; }
  bool IsSym(const char* s) { return Cur().kind == Tok::Symbol && Cur().text == s; }
  // Consumes the keyword only when it matches, so alternatives can be tried one after another
  // without backing up.
  bool AcceptKw(const char* kw) {
    if (!IsKw(kw)) return false;
    Skip();
    return true;
  }
  bool AcceptSym(const char* s) {
    if (!IsSym(s)) return false;
    Skip();
    return true;
  }
  // Reports at the current token. Use FailAt with a saved position when the parser has already
  // moved past the cause.
  [[noreturn]] void Fail(const std::string& msg) { throw ParseErr{msg, Cur().row, Cur().col}; }
  [[noreturn]] void FailAt(const std::string& msg, int row, int col) { throw ParseErr{msg, row, col}; }
  [[noreturn]] void Expected(const std::string& what) { Fail(what + " expected but " + Describe(Cur()) + " found"); }
  void ExpectKw(const char* kw) {
    if (!AcceptKw(kw)) Expected(std::string("'") + kw + "'");
  }
  void ExpectSym(const char* s) {
    if (!AcceptSym(s)) Expected(std::string("'") + s + "'");
  }
  // Returns the name as written, for messages; lookups upper-case it. A reserved word is refused
  // here.
  std::string ExpectIdent() {
    if (Cur().kind != Tok::Ident) Expected("Identifier");
    std::string s = Cur().text;
    Skip();
    return s;
  }

  // Bounds recursion so that deep nesting ends in an error instead of exhausting the stack. Types,
  // statements and expressions share the count, and one pair of parentheses costs three levels:
  // ParseFactor, ParseExpr and ParseSimple. If the constructor throws, the destructor does not
  // run, but the parse is over by then.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxParseDepth) p.Fail("Nesting too deep");
    }
    ~DepthGuard() { --p.depth_; }
  };

  // Takes the position of the current token, so create the node before skipping the word it should
  // point to.
  NodePtr New(NK k) { return std::make_unique<Node>(k, Cur().row, Cur().col); }
  NodePtr NewAt(NK k, int row, int col) { return std::make_unique<Node>(k, row, col); }

  // Scopes and names
  Scope& Top() { return scopes_.back(); }
  // Slot numbers index slotTypes, so the list and frameSize must grow together. Slots are not
  // given back when a scope closes: each handler variable and 'with' object adds one to the frame.
  int NewSlot(const TypeRef& t) {
    Routine* r = Top().routine;
    r->slotTypes.push_back(t);
    return r->frameSize++;
  }
  void Declare(const std::string& name, Entry e, int row, int col) {
    std::string up = AnsiUpperCase(name);
    // Only the innermost scope is checked, so a local name may hide an outer one.
    if (Top().names.count(up)) FailAt("Identifier redeclared: '" + name + "'", row, col);
    Top().names.emplace(up, std::move(e));
  }
  // Searches from the innermost scope outwards. Host names are not covered; callers ask host_ only
  // after this fails, so a script declaration hides a host symbol of the same name.
  const Entry* FindScoped(const std::string& up) {
    for (size_t i = scopes_.size(); i-- > 0;) {
      auto it = scopes_[i].names.find(up);
      if (it != scopes_[i].names.end()) return &it->second;
    }
    return nullptr;
  }

  // Types and constants
  TypeRef ParseType();
  TypeRef TypeByName(const std::string& name, int row, int col);
  Value ConstEval(const Node* n);
  Value ParseConstValue();
  void ParseHeading(RoutineDecl* d, std::vector<std::string>* typeNames);

  // Declarations
  void ParseDecls();
  void ParseVarSection();
  void ParseConstSection();
  void ParseTypeSection();
  void ParseRoutine();

  // Statements
  NodePtr ParseStatement();
  void ParseStatementList(Node* block, const char* end1, const char* end2 = nullptr);
  NodePtr ParseCompound();
  NodePtr ParseIf();
  NodePtr ParseFor();
  NodePtr ParseCase();
  NodePtr ParseWith();
  NodePtr ParseTry();

  // Expressions
  NodePtr ParseExpr();
  NodePtr ParseSimple();
  NodePtr ParseTerm();
  NodePtr ParseFactor();
  NodePtr ParseDesignator();
  NodePtr ParseSelectors(NodePtr n);
  void ParseArgs(Node* call, const RoutineDecl& d, int row, int col);
  void ParseDynArgs(Node* call);
  const ClassInfo* StaticClass(const Node* n);
  // Where the class of N is known here, a member it does not have is a compile error.
  void CheckMember(const Node* n, const std::string& upper, const std::string& name, int row, int col);
  const ClassInfo* ClassByName(const std::string& name, int row, int col);

  Lexer lex_;
  // Held by reference, as is the text inside the lexer, so both must outlive the parser.
  const Unit& host_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  Program* prog_ = nullptr;
  std::vector<Scope> scopes_;
  // Innermost last; ParseDesignator searches it from the back.
  std::vector<WithEntry> withs_;
  std::vector<Routine*> compiling_;  // routines whose bodies are being parsed
  int depth_ = 0;
  // Loops around the current statement within the routine; Break and Continue need it above zero.
  int loops_ = 0;
  // Above zero while handler code is being parsed, which is where 'raise' without an operand is
  // allowed.
  int inExcept_ = 0;
};

// ---------------------------------------------------------------- types and constants

TypeRef Parser::TypeByName(const std::string& name, int row, int col) {
  std::string up = AnsiUpperCase(name);
  if (const Entry* e = FindScoped(up)) {
    // A script name that is not a type is an error even if the host has a type of that name,
    // because the script name hides it.
    if (e->k == Entry::K::Type) return e->type;
    FailAt("Type expected: '" + name + "'", row, col);
  }
  if (TypeRef t = host_.FindType(name)) return t;
  FailAt("Undeclared identifier: '" + name + "'", row, col);
}

TypeRef Parser::ParseType() {
  DepthGuard g(*this);
  int row = Cur().row, col = Cur().col;
  if (AcceptKw("ARRAY")) {
    if (AcceptSym("[")) {
      // One low and high pair per dimension; the types are built only after the element type has
      // been read.
      std::vector<std::pair<int64_t, int64_t>> dims;
      do {
        NodePtr lo = ParseSimple();
        ExpectSym("..");
        NodePtr hi = ParseSimple();
        int64_t l = 0, h = 0;
        try {
          l = ConstEval(lo.get()).AsInt();
          h = ConstEval(hi.get()).AsInt();
        } catch (const ScriptError& e) {
          FailAt(e.what(), row, col);
        }
        // The difference is one less than the element count, so 1..10 gives 9 and a dimension may
        // hold up to maxListItems elements. The limit applies to each dimension on its own.
        // Reversed bounds are refused.
        if (h < l || static_cast<uint64_t>(h - l) >= CurrentLimits().maxListItems) FailAt("Invalid array bounds", row, col);
        dims.emplace_back(l, h);
      } while (AcceptSym(","));
      ExpectSym("]");
      ExpectKw("OF");
      TypeRef elem = ParseType();
      // Built from the last dimension inwards to the first: array[1..2, 1..3] of T becomes an
      // array 1..2 whose elements are arrays 1..3 of T.
      for (size_t i = dims.size(); i-- > 0;) {
        auto t = std::make_shared<TypeInfo>();
        t->kind = TypeKind::Array;
        t->name = "array";
        t->low = dims[i].first;
        t->high = dims[i].second;
        t->elem = elem;
        elem = t;
      }
      return elem;
    }
    ExpectKw("OF");
    auto t = std::make_shared<TypeInfo>();
    t->kind = TypeKind::Array;
    t->name = "array";
    t->dynamicArray = true;
    // The elements of "array of const" are Variants, so each may have a type of its own.
    if (AcceptKw("CONST")) t->elem = MakeType(TypeKind::Variant, "Variant");
    else t->elem = ParseType();
    return t;
  }
  if (AcceptKw("SET")) {
    ExpectKw("OF");
    // The element type is checked but not kept; all sets get the same kind of type. An enumeration
    // written here still declares its names.
    ParseType();
    return MakeType(TypeKind::Set, "set");
  }
  if (IsKw("RECORD") || IsKw("CLASS")) Fail("Records and class declarations are not supported");
  if (AcceptSym("(")) {
    // An enumeration: its names become integer constants 0, 1, ...
    int64_t ord = 0;
    do {
      int r = Cur().row, c = Cur().col;
      std::string n = ExpectIdent();
      Entry e{Entry::K::Const};
      e.val = Value(ord++);
      // The names go into the scope in which the type is written, so two enumerations in one scope
      // cannot share a name. (Red, Green) declares Red as 0 and Green as 1.
      Declare(n, std::move(e), r, c);
    } while (AcceptSym(","));
    ExpectSym(")");
    return MakeType(TypeKind::Integer, "enumeration");
  }
  // An identifier directly followed by ".." is the constant that opens a subrange; any other
  // identifier is taken as a type name.
  if (Cur().kind == Tok::Ident && !(Ahead(1).kind == Tok::Symbol && Ahead(1).text == "..")) {
    std::string n = ExpectIdent();
    TypeRef t = TypeByName(n, row, col);
    if (t->kind == TypeKind::String && !t->isChar && IsSym("[")) {
      // string[N] keeps at most N characters.
      Skip();
      int r = Cur().row, c = Cur().col;
      NodePtr len = ParseSimple();
      int64_t n = 0;
      try {
        n = ConstEval(len.get()).AsInt();
      } catch (const ScriptError& e) {
        FailAt(e.what(), r, c);
      }
      if (n < 1 || n > 255) FailAt("String length must be from 1 to 255", r, c);
      ExpectSym("]");
      // A copy, because the named type is shared and must not receive the length limit.
      auto sized = std::make_shared<TypeInfo>(*t);
      sized->maxLen = static_cast<int>(n);
      sized->name = "string[" + std::to_string(n) + "]";
      return sized;
    }
    return t;
  }
  // A subrange 1..10 or 'a'..'z'.
  NodePtr lo = ParseSimple();
  ExpectSym("..");
  // ParseSimple stops before "=", so in "x: 1..10 = 5" the initial value is not swallowed as a
  // comparison.
  NodePtr hi = ParseSimple();
  Value l = ConstEval(lo.get());
  // Evaluated only to make sure the upper bound is a constant. The bounds are not stored: 'a'..'z'
  // becomes a String type and 1..10 an Integer type.
  ConstEval(hi.get());
  return MakeType(l.IsString() ? TypeKind::String : TypeKind::Integer, "subrange");
}

// Folds a parsed tree by walking it with the value helpers. Named constants are already Const
// nodes, so "N * 2" works, while a variable ends in the error below. A ScriptError becomes a
// ParseErr at the innermost node that failed, and the outer levels let that pass.
Value Parser::ConstEval(const Node* n) {
  try {
    switch (n->kind) {
      case NK::Const: return n->val;
      case NK::Neg: return NegateValue(ConstEval(n->kids[0].get()));
      case NK::Not: return NotValue(ConstEval(n->kids[0].get()));
      case NK::Binary: return BinaryOp(n->op, ConstEval(n->kids[0].get()), ConstEval(n->kids[1].get()));
      // Both operands are folded, so an error in the right one is reported even when the left one
      // already decides the result.
      case NK::AndThen: return BinaryOp(Op::And, ConstEval(n->kids[0].get()), ConstEval(n->kids[1].get()));
      case NK::OrElse: return BinaryOp(Op::Or, ConstEval(n->kids[0].get()), ConstEval(n->kids[1].get()));
      case NK::Cast: return ConvertTo(ConstEval(n->kids[0].get()), n->type);
      case NK::SetCons: {
        std::vector<Value> m;
        for (const auto& k : n->kids) {
          if (k->kind == NK::Range) {
            Value lo = ConstEval(k->kids[0].get()), hi = ConstEval(k->kids[1].get());
            // The low bound decides how both are read. Strings count by their first byte: 'a'..'c'
            // runs from 97 to 99 and adds three one-character strings.
            bool chars = lo.IsString();
            int64_t a = chars ? (lo.RawString().empty() ? 0 : static_cast<unsigned char>(lo.RawString()[0])) : lo.AsInt();
            int64_t b = chars ? (hi.AsString().empty() ? 0 : static_cast<unsigned char>(hi.AsString()[0])) : hi.AsInt();
            // The difference is one less than the count, so 1..4096 just passes and 1..4097 fails.
            // A reversed range skips this test and adds nothing.
            if (b >= a && b - a >= kMaxSetRange) FailAt("Set range too large", k->row, k->col);
            for (int64_t v = a; v <= b; ++v) m.push_back(chars ? Value(std::string(1, static_cast<char>(v))) : Value(v));
          } else {
            m.push_back(ConstEval(k.get()));
          }
        }
        return Value::Set(std::move(m));
      }
      default: break;
    }
  } catch (const ScriptError& e) {
    FailAt(e.what(), n->row, n->col);
  }
  FailAt("Constant expression expected", n->row, n->col);
}

Value Parser::ParseConstValue() {
  NodePtr n = ParseExpr();
  return ConstEval(n.get());
}

// Expects the routine word as the current token; anything but FUNCTION counts as a procedure,
// including CONSTRUCTOR and DESTRUCTOR. With typeNames given, it appends one name per parameter
// and then the result type if one is written. Rebind relies on that order.
void Parser::ParseHeading(RoutineDecl* d, std::vector<std::string>* typeNames) {
  bool isFunction = Cur().upper == "FUNCTION";
  Skip();
  d->name = ExpectIdent();
  d->upper = AnsiUpperCase(d->name);
  d->isFunction = isFunction;
  if (AcceptSym("(")) {
    if (!IsSym(")")) {
      do {
        bool byRef = false;
        if (AcceptKw("VAR")) {
          byRef = true;
        } else if (AcceptKw("CONST")) {
        } else if (Cur().kind == Tok::Ident && Cur().upper == "OUT" && Ahead(1).kind == Tok::Ident) {
          // OUT is not reserved. It is a modifier only when another identifier follows, so a
          // parameter may itself be named out, as in "(out: Integer)".
          byRef = true;
          Skip();
        }
        std::vector<std::pair<std::string, std::pair<int, int>>> names;
        do {
          int r = Cur().row, c = Cur().col;
          names.push_back({ExpectIdent(), {r, c}});
        } while (AcceptSym(","));
        // A parameter without a type is a Variant.
        TypeRef t = MakeType(TypeKind::Variant, "Variant");
        std::string typeName = "Variant";
        if (AcceptSym(":")) {
          int r = Cur().row, c = Cur().col;
          if (IsKw("ARRAY")) {
            // array of T in a parameter list is an open array: any array, seen from index 0.
            typeName = "array";
            // Copied before the flags change, so the type that ParseType returned keeps its own.
            auto open = std::make_shared<TypeInfo>(*ParseType());
            open->dynamicArray = false;
            open->openArray = true;
            t = open;
          } else {
            typeName = ExpectIdent();
            t = TypeByName(typeName, r, c);
          }
        }
        bool hasDef = false;
        Value def;
        if (AcceptSym("=")) {
          hasDef = true;
          int r = Cur().row, c = Cur().col;
          // Converted now, so the stored default already has the parameter's type and a wrong one
          // is reported at its position.
          try {
            def = ConvertTo(ParseConstValue(), t);
          } catch (const ScriptError& e) {
            FailAt(e.what(), r, c);
          }
        }
        for (auto& n : names) {
          // Each name is added before the next is checked, so a repetition within one group, as in
          // "a, a: Integer", is caught too.
          for (const ParamInfo& p : d->params)
            if (SameText(p.name, n.first)) FailAt("Identifier redeclared: '" + n.first + "'", n.second.first, n.second.second);
          ParamInfo p;
          p.name = n.first;
          p.type = t;
          p.byRef = byRef;
          p.hasDefault = hasDef;
          p.defaultValue = def;
          d->params.push_back(std::move(p));
          if (typeNames) typeNames->push_back(typeName);
        }
      } while (AcceptSym(";"));
      // Parameters with defaults must come last.
      bool seenDefault = false;
      // Runs over the complete list, because a later group may break the rule: "(a: Integer = 1;
      // b: Integer)" fails and names b.
      for (const ParamInfo& p : d->params) {
        if (p.hasDefault) seenDefault = true;
        else if (seenDefault) Fail("Default value required for '" + p.name + "'");
      }
    }
    ExpectSym(")");
  }
  if (AcceptSym(":")) {
    int r = Cur().row, c = Cur().col;
    std::string typeName = ExpectIdent();
    TypeRef t = TypeByName(typeName, r, c);
    // A procedure declared with a result type stays a procedure.
    if (d->isFunction) d->result = t;
    // Added for a procedure as well; Rebind checks isFunction before it uses this entry.
    if (typeNames) typeNames->push_back(typeName);
  } else if (d->isFunction) {
    Expected("':'");
  }
}

// ---------------------------------------------------------------- declarations

void Parser::ParseDecls() {
  for (;;) {
    if (AcceptKw("VAR")) ParseVarSection();
    else if (AcceptKw("CONST")) ParseConstSection();
    else if (AcceptKw("TYPE")) ParseTypeSection();
    else if (IsKw("PROCEDURE") || IsKw("FUNCTION")) ParseRoutine();
    else return;
  }
}

// VAR is written once for several declarations, so the loop goes on as long as an identifier
// follows a semicolon.
void Parser::ParseVarSection() {
  do {
    std::vector<std::pair<std::string, std::pair<int, int>>> names;
    do {
      int r = Cur().row, c = Cur().col;
      names.push_back({ExpectIdent(), {r, c}});
    } while (AcceptSym(","));
    ExpectSym(":");
    TypeRef t = ParseType();
    bool hasInit = false;
    Value init;
    if (IsSym("=")) {
      if (names.size() != 1) Fail("Only one variable can be initialised");
      Skip();
      hasInit = true;
      int r = Cur().row, c = Cur().col;
      try {
        init = ConvertTo(ParseConstValue(), t);
      } catch (const ScriptError& e) {
        FailAt(e.what(), r, c);
      }
    }
    ExpectSym(";");
    // Each name of the group gets a slot of its own; the type is shared.
    for (auto& n : names) {
      Entry e{Entry::K::Var};
      e.level = Top().level;
      e.index = NewSlot(t);
      e.type = t;
      if (hasInit) {
        // Initial values are kept in globalInits, which serves only the main frame, so a routine's
        // variables cannot have them.
        if (Top().level != 0) FailAt("Local variables cannot be initialised", n.second.first, n.second.second);
        prog_->globalInits.emplace_back(e.index, init);
      }
      // Records the slots of global variables under their upper-cased names; locals are left out.
      if (Top().level == 0) prog_->globalNames[AnsiUpperCase(n.first)] = e.index;
      Declare(n.first, std::move(e), n.second.first, n.second.second);
    }
  } while (Cur().kind == Tok::Ident);
}

void Parser::ParseConstSection() {
  do {
    int r = Cur().row, c = Cur().col;
    std::string name = ExpectIdent();
    if (AcceptSym(":")) {
      // A typed constant is an initialised variable.
      TypeRef t = ParseType();
      ExpectSym("=");
      int vr = Cur().row, vc = Cur().col;
      Value v;
      try {
        v = ConvertTo(ParseConstValue(), t);
      } catch (const ScriptError& e) {
        FailAt(e.what(), vr, vc);
      }
      ExpectSym(";");
      // Inside a routine a typed constant has no slot and becomes a plain constant, so it cannot
      // be assigned to.
      if (Top().level != 0) {
        Entry e{Entry::K::Const};
        e.val = v;
        Declare(name, std::move(e), r, c);
        // In a do-while loop, continue jumps to the condition, so the section goes on only if
        // another identifier follows.
        continue;
      }
      Entry e{Entry::K::Var};
      e.level = 0;
      e.index = NewSlot(t);
      e.type = t;
      prog_->globalInits.emplace_back(e.index, v);
      prog_->globalNames[AnsiUpperCase(name)] = e.index;
      Declare(name, std::move(e), r, c);
      continue;
    }
    ExpectSym("=");
    Entry e{Entry::K::Const};
    e.val = ParseConstValue();
    ExpectSym(";");
    // Declared after its value is parsed, so a constant cannot refer to itself; the same name
    // inside the value means an outer one.
    Declare(name, std::move(e), r, c);
  } while (Cur().kind == Tok::Ident);
}

void Parser::ParseTypeSection() {
  do {
    int r = Cur().row, c = Cur().col;
    std::string name = ExpectIdent();
    ExpectSym("=");
    Entry e{Entry::K::Type};
    e.type = ParseType();
    ExpectSym(";");
    // The name becomes known only after its type is complete, so a type cannot mention itself.
    // Names of an enumeration inside it are declared first.
    Declare(name, std::move(e), r, c);
  } while (Cur().kind == Tok::Ident);
}

// Compiles one routine, or only its heading if it is declared forward. Frame slots are handed out
// in a fixed order: parameters from 0, then the function result, then locals and hidden variables.
// With two parameters the result is slot 2 and the first local slot 3; a procedure's first local
// is slot 2.
void Parser::ParseRoutine() {
  int row = Cur().row, col = Cur().col;
  // The main program is level 0, a routine in it level 1, and a routine declared inside that one
  // level 2.
  int level = Top().level + 1;
  if (level > kMaxRoutineLevel) Fail("Routines nested too deep");
  RoutineDecl d;
  ParseHeading(&d, nullptr);
  ExpectSym(";");
  Routine* r = nullptr;
  // Only the current scope is searched, so a forward heading and its body must stand in the same
  // block.
  auto it = Top().names.find(d.upper);
  if (it != Top().names.end() && it->second.k == Entry::K::Routine && !it->second.routine->defined &&
      it->second.routine->level == level) {
    r = it->second.routine;  // the body of a forward declaration
    // A procedure body may leave out the parameter list, and the forward heading then stays in
    // force. A heading that repeats the parameters replaces it.
    if (!d.params.empty() || d.isFunction != r->decl.isFunction) r->decl = d;
  } else {
    auto owned = std::make_unique<Routine>();
    r = owned.get();
    prog_->routines.push_back(std::move(owned));
    r->decl = d;
    r->level = level;
    r->row = row;
    r->col = col;
    Entry e{Entry::K::Routine};
    e.routine = r;
    // Declared in the enclosing scope before the body is parsed, which makes recursive calls
    // possible.
    Declare(d.name, std::move(e), row, col);
  }
  if (prog_->maxLevel < level) prog_->maxLevel = level;
  // FORWARD is not a reserved word, so it arrives as an identifier.
  if (Cur().kind == Tok::Ident && Cur().upper == "FORWARD") {
    Skip();
    ExpectSym(";");
    return;
  }
  // Set as soon as a body begins. Whatever still has it false at the end is reported by
  // CompileInto as a forward declaration without a body.
  r->defined = true;
  r->frameSize = 0;
  r->slotTypes.clear();
  scopes_.push_back(Scope{{}, r, level});
  for (const ParamInfo& p : r->decl.params) {
    Entry e{Entry::K::Var};
    e.level = level;
    e.type = p.type;
    e.ref = p.byRef;
    e.index = NewSlot(p.type);
    Declare(p.name, std::move(e), row, col);
  }
  if (r->decl.isFunction) {
    Entry e{Entry::K::Var};
    e.level = level;
    e.type = r->decl.result;
    e.index = NewSlot(r->decl.result);
    r->resultSlot = e.index;
    // A parameter named Result keeps its name; the result is then set through the function's name
    // or Exit(value).
    if (!Top().names.count("RESULT")) Top().names.emplace("RESULT", std::move(e));
  }
  ParseDecls();
  // Nested routines were compiled completely by ParseDecls above, so back() is the routine whose
  // own statements follow.
  compiling_.push_back(r);
  // The body starts with no open 'with' and no surrounding loop, so a Break in it needs a loop of
  // its own. Both are restored afterwards.
  auto savedWiths = std::move(withs_);
  withs_.clear();
  int savedLoops = loops_;
  loops_ = 0;
  if (!IsKw("BEGIN")) Expected("'begin'");
  r->body = ParseCompound();
  loops_ = savedLoops;
  withs_ = std::move(savedWiths);
  compiling_.pop_back();
  ExpectSym(";");
  scopes_.pop_back();
}

// ---------------------------------------------------------------- statements

NodePtr Parser::ParseCompound() {
  NodePtr b = New(NK::Block);
  ExpectKw("BEGIN");
  ParseStatementList(b.get(), "END");
  ExpectKw("END");
  return b;
}

// Leaves the closing word for the caller to consume, since it may have to tell two of them apart,
// as ParseTry does. Empty statements are dropped, so "a;; b;" yields two children.
void Parser::ParseStatementList(Node* block, const char* end1, const char* end2) {
  for (;;) {
    NodePtr s = ParseStatement();
    if (s->kind != NK::Empty) block->kids.push_back(std::move(s));
    // After a semicolon another statement is always parsed. Before END this gives an Empty node,
    // which is why a trailing semicolon is fine.
    if (AcceptSym(";")) continue;
    if (IsKw(end1) || (end2 && IsKw(end2))) return;
    Expected("';'");
  }
}

// A keyword picks its statement form. Anything else must start with an identifier and is read as a
// designator first; only the token after it shows whether this is an assignment or a call.
NodePtr Parser::ParseStatement() {
  DepthGuard g(*this);
  const Token& t = Cur();
  int row = t.row, col = t.col;
  if (t.kind == Tok::Keyword) {
    const std::string& k = t.upper;
    if (k == "BEGIN") return ParseCompound();
    if (k == "IF") return ParseIf();
    if (k == "WHILE") {
      Skip();
      NodePtr n = NewAt(NK::While, row, col);
      n->kids.push_back(ParseExpr());
      ExpectKw("DO");
      ++loops_;
      n->kids.push_back(ParseStatement());
      --loops_;
      return n;
    }
    if (k == "REPEAT") {
      Skip();
      NodePtr n = NewAt(NK::Repeat, row, col);
      auto body = NewAt(NK::Block, row, col);
      ++loops_;
      ParseStatementList(body.get(), "UNTIL");
      --loops_;
      ExpectKw("UNTIL");
      // The condition is stored before the body, as in While, although it comes last in the text.
      n->kids.push_back(ParseExpr());
      n->kids.push_back(std::move(body));
      return n;
    }
    if (k == "FOR") return ParseFor();
    if (k == "CASE") return ParseCase();
    if (k == "WITH") return ParseWith();
    if (k == "TRY") return ParseTry();
    if (k == "RAISE") {
      Skip();
      NodePtr n = NewAt(NK::Raise, row, col);
      // These tokens can end a statement, so finding one means that 'raise' has no operand and
      // passes on the current exception.
      if (!IsSym(";") && !IsKw("END") && !IsKw("ELSE") && !IsKw("UNTIL") && !IsKw("EXCEPT") && !IsKw("FINALLY")) {
        n->kids.push_back(ParseExpr());
      } else if (!inExcept_) {
        FailAt("'raise' without an exception outside an except block", row, col);
      }
      return n;
    }
    if (k == "EXIT") {
      Skip();
      NodePtr n = NewAt(NK::Exit, row, col);
      if (AcceptSym("(")) {
        // In the main program compiling_ is empty, so Exit with a value is refused there, as it is
        // in a procedure.
        Routine* r = compiling_.empty() ? nullptr : compiling_.back();
        if (!r || !r->decl.isFunction) FailAt("Exit with a value outside a function", row, col);
        n->kids.push_back(ParseExpr());
        ExpectSym(")");
        // Points at the function's result slot, where the value goes.
        n->level = r->level;
        n->index = r->resultSlot;
        n->type = r->decl.result;
      }
      return n;
    }
    if (k == "BREAK" || k == "CONTINUE") {
      if (!loops_) Fail(std::string(k == "BREAK" ? "Break" : "Continue") + " outside a loop");
      Skip();
      // The reference k is still valid: the current token was already stored, so Skip only moves
      // pos_.
      return NewAt(k == "BREAK" ? NK::Break : NK::Continue, row, col);
    }
    // These words belong to the surrounding construct. Returning Empty without consuming them
    // allows "begin end" and "if a then else b".
    if (k == "END" || k == "UNTIL" || k == "ELSE" || k == "EXCEPT" || k == "FINALLY") return NewAt(NK::Empty, row, col);
    Expected("Statement");
  }
  if (t.kind == Tok::Symbol && t.text == ";") return NewAt(NK::Empty, row, col);
  if (t.kind != Tok::Ident) Expected("Statement");
  NodePtr target = ParseDesignator();
  if (IsSym(":=")) {
    if (!IsLValue(target.get())) FailAt("Left side cannot be assigned to", row, col);
    Skip();
    NodePtr n = NewAt(NK::Assign, row, col);
    n->kids.push_back(std::move(target));
    n->kids.push_back(ParseExpr());
    return n;
  }
  // Member is allowed because a method without arguments is called without parentheses, as in
  // "list.Clear". A lone variable, constant or array element is refused.
  NK k = target->kind;
  if (k != NK::Call && k != NK::HostCall && k != NK::MethodCall && k != NK::Member && k != NK::PropIndex) {
    FailAt("Statement expected but expression found", row, col);
  }
  NodePtr n = NewAt(NK::ExprStmt, row, col);
  n->kids.push_back(std::move(target));
  return n;
}

NodePtr Parser::ParseIf() {
  NodePtr n = New(NK::If);
  Skip();
  n->kids.push_back(ParseExpr());
  ExpectKw("THEN");
  n->kids.push_back(ParseStatement());
  // The inner ParseStatement sees ELSE first, so an else belongs to the nearest if.
  if (AcceptKw("ELSE")) n->kids.push_back(ParseStatement());
  return n;
}

NodePtr Parser::ParseFor() {
  NodePtr n = New(NK::For);
  Skip();
  int row = Cur().row, col = Cur().col;
  std::string name = ExpectIdent();
  // Looked up by name and not through ParseDesignator, so members of an open 'with' object, array
  // elements and properties cannot control a loop.
  const Entry* e = FindScoped(AnsiUpperCase(name));
  NodePtr var;
  if (e && e->k == Entry::K::Var) {
    var = NewAt(NK::Var, row, col);
    var->level = e->level;
    var->index = e->index;
    var->type = e->type;
    var->ref = e->ref;
  } else if (const Symbol* s = host_.Find(AnsiUpperCase(name)); s && s->kind == Symbol::Kind::Var && !e) {
    var = NewAt(NK::Var, row, col);
    var->level = 0;
    var->index = s->index;
    var->type = s->type;
  } else {
    FailAt(e || host_.Find(AnsiUpperCase(name)) ? "For loop control variable must be a simple variable"
                                                : "Undeclared identifier: '" + name + "'",
           row, col);
  }
  n->kids.push_back(std::move(var));
  ExpectSym(":=");
  n->kids.push_back(ParseExpr());
  // The flag marks a loop that counts down. The children are the variable, start, end and body, in
  // that order.
  if (AcceptKw("DOWNTO")) n->flag = true;
  else ExpectKw("TO");
  n->kids.push_back(ParseExpr());
  ExpectKw("DO");
  ++loops_;
  n->kids.push_back(ParseStatement());
  --loops_;
  return n;
}

NodePtr Parser::ParseCase() {
  NodePtr n = New(NK::Case);
  Skip();
  n->kids.push_back(ParseExpr());
  ExpectKw("OF");
  while (!IsKw("ELSE") && !IsKw("END")) {
    NodePtr b = New(NK::CaseBranch);
    do {
      CaseLabel l;
      // Labels must be constants. "1, 3..5: S" gives the branch two labels, one single value and
      // one range.
      l.low = ParseConstValue();
      if (AcceptSym("..")) {
        l.range = true;
        l.high = ParseConstValue();
      }
      b->labels.push_back(std::move(l));
    } while (AcceptSym(","));
    ExpectSym(":");
    b->kids.push_back(ParseStatement());
    n->kids.push_back(std::move(b));
    // The semicolon is optional after the last branch; without one, only ELSE or END may follow.
    if (!AcceptSym(";")) break;
  }
  if (AcceptKw("ELSE")) {
    auto e = New(NK::Block);
    ParseStatementList(e.get(), "END");
    n->elseBody = std::move(e);
  }
  ExpectKw("END");
  return n;
}

NodePtr Parser::ParseWith() {
  NodePtr n = New(NK::With);
  Skip();
  // with a, b do S  is  with a do with b do S
  std::vector<Node*> chain;
  Node* cur = n.get();
  size_t pushed = 0;
  for (;;) {
    int row = Cur().row, col = Cur().col;
    NodePtr obj = ParseExpr();
    // Names in the body are resolved at compile time, so the class has to be known now.
    // StaticClass gives null for a plain property value, for instance; a cast with "as" makes its
    // class known.
    const ClassInfo* cls = StaticClass(obj.get());
    if (!cls) FailAt("'with' needs an object of a known class", row, col);
    cur->level = Top().level;
    // A hidden slot keeps the object, so the body refers to that and not to the expression again.
    cur->index = NewSlot(ObjectType(cls));
    cur->kids.push_back(std::move(obj));
    // Opened before the next object is parsed, so in "with a, b do" the name b may be a member of
    // a.
    withs_.push_back(WithEntry{cls, cur->level, cur->index});
    ++pushed;
    if (!AcceptSym(",")) break;
    NodePtr inner = New(NK::With);
    Node* next = inner.get();
    cur->kids.push_back(std::move(inner));
    cur = next;
  }
  ExpectKw("DO");
  // The statement goes to the innermost With; each outer one has its object and the next With as
  // children.
  cur->kids.push_back(ParseStatement());
  withs_.resize(withs_.size() - pushed);
  return n;
}

NodePtr Parser::ParseTry() {
  int row = Cur().row, col = Cur().col;
  Skip();
  auto body = New(NK::Block);
  // Stops at either word without consuming it, and that word decides which kind of node is built.
  ParseStatementList(body.get(), "EXCEPT", "FINALLY");
  if (AcceptKw("FINALLY")) {
    NodePtr n = NewAt(NK::TryFinally, row, col);
    auto fin = New(NK::Block);
    ParseStatementList(fin.get(), "END");
    ExpectKw("END");
    n->kids.push_back(std::move(body));
    n->kids.push_back(std::move(fin));
    return n;
  }
  ExpectKw("EXCEPT");
  NodePtr n = NewAt(NK::TryExcept, row, col);
  n->kids.push_back(std::move(body));
  ++inExcept_;
  // ON is not reserved, so it is recognised by its text at the start of the except part. Without
  // it, the whole part is one handler for every exception.
  if (Cur().kind == Tok::Ident && Cur().upper == "ON") {
    while (Cur().kind == Tok::Ident && Cur().upper == "ON") {
      NodePtr h = New(NK::Handler);
      Skip();
      int r = Cur().row, c = Cur().col;
      std::string first = ExpectIdent();
      std::string clsName = first;
      bool bind = false;
      // Only the colon tells "on E: SomeClass do" from "on SomeClass do": the first identifier is
      // a variable if a colon follows, otherwise the class.
      if (AcceptSym(":")) {
        bind = true;
        r = Cur().row;
        c = Cur().col;
        clsName = ExpectIdent();
      }
      h->cls = ClassByName(clsName, r, c);
      ExpectKw("DO");
      if (bind) {
        // The new scope shares the routine's frame but limits the variable to this handler, so the
        // next handler may use the same name again.
        scopes_.push_back(Scope{{}, Top().routine, Top().level});
        Entry e{Entry::K::Var};
        e.level = Top().level;
        e.type = ObjectType(h->cls);
        e.index = NewSlot(e.type);
        // Tells the handler in which slot to store the exception object.
        h->level = e.level;
        h->index = e.index;
        Top().names.emplace(AnsiUpperCase(first), e);
        h->kids.push_back(ParseStatement());
        scopes_.pop_back();
      } else {
        h->kids.push_back(ParseStatement());
      }
      n->kids.push_back(std::move(h));
      if (!AcceptSym(";")) break;
    }
    if (AcceptKw("ELSE")) {
      // A handler with no class set is the else part; a plain except block is built the same way.
      NodePtr h = New(NK::Handler);
      auto b = New(NK::Block);
      ParseStatementList(b.get(), "END");
      h->kids.push_back(std::move(b));
      n->kids.push_back(std::move(h));
    }
  } else {
    NodePtr h = New(NK::Handler);
    auto b = New(NK::Block);
    ParseStatementList(b.get(), "END");
    h->kids.push_back(std::move(b));
    n->kids.push_back(std::move(h));
  }
  --inExcept_;
  ExpectKw("END");
  return n;
}

// ---------------------------------------------------------------- expressions

NodePtr Parser::ParseExpr() {
  DepthGuard g(*this);
  NodePtr left = ParseSimple();
  const Token& t = Cur();
  Op op;
  bool rel = true;
  if (t.kind == Tok::Symbol) {
    const std::string& s = t.text;
    if (s == "=") op = Op::Eq;
    else if (s == "<>") op = Op::Ne;
    else if (s == "<") op = Op::Lt;
    else if (s == ">") op = Op::Gt;
    else if (s == "<=") op = Op::Le;
    else if (s == ">=") op = Op::Ge;
    else rel = false;
  } else if (t.kind == Tok::Keyword && t.upper == "IN") {
    op = Op::In;
  } else if (t.kind == Tok::Keyword && t.upper == "IS") {
    NodePtr n = New(NK::Is);
    Skip();
    int r = Cur().row, c = Cur().col;
    n->cls = ClassByName(ExpectIdent(), r, c);
    n->kids.push_back(std::move(left));
    // Returns at once, since the right side is a class name and not an expression.
    return n;
  } else {
    rel = false;
  }
  if (!rel) return left;
  NodePtr n = New(NK::Binary);
  n->op = op;
  Skip();
  n->kids.push_back(std::move(left));
  n->kids.push_back(ParseSimple());
  return n;
}

// Handles "+", "-", OR and XOR from left to right: 10 - 3 - 2 is built as (10 - 3) - 2, which is
// 5.
NodePtr Parser::ParseSimple() {
  DepthGuard g(*this);
  NodePtr left = ParseTerm();
  for (;;) {
    const Token& t = Cur();
    NodePtr n;
    if (t.kind == Tok::Symbol && (t.text == "+" || t.text == "-")) {
      n = New(NK::Binary);
      n->op = t.text == "+" ? Op::Add : Op::Sub;
    } else if (t.kind == Tok::Keyword && t.upper == "OR") {
      // OR gets a node kind of its own instead of a Binary node; AND is treated alike in
      // ParseTerm.
      n = New(NK::OrElse);
    } else if (t.kind == Tok::Keyword && t.upper == "XOR") {
      n = New(NK::Binary);
      n->op = Op::Xor;
    } else {
      return left;
    }
    Skip();
    n->kids.push_back(std::move(left));
    n->kids.push_back(ParseTerm());
    left = std::move(n);
  }
}

NodePtr Parser::ParseTerm() {
  NodePtr left = ParseFactor();
  for (;;) {
    const Token& t = Cur();
    NodePtr n;
    if (t.kind == Tok::Symbol && (t.text == "*" || t.text == "/")) {
      n = New(NK::Binary);
      n->op = t.text == "*" ? Op::Mul : Op::Div;
    } else if (t.kind == Tok::Keyword && (t.upper == "DIV" || t.upper == "MOD" || t.upper == "SHL" || t.upper == "SHR")) {
      n = New(NK::Binary);
      n->op = t.upper == "DIV" ? Op::IntDiv : t.upper == "MOD" ? Op::Mod : t.upper == "SHL" ? Op::Shl : Op::Shr;
    } else if (t.kind == Tok::Keyword && t.upper == "AND") {
      n = New(NK::AndThen);
    } else if (t.kind == Tok::Keyword && t.upper == "AS") {
      n = New(NK::As);
      Skip();
      int r = Cur().row, c = Cur().col;
      n->cls = ClassByName(ExpectIdent(), r, c);
      n->kids.push_back(std::move(left));
      left = std::move(n);
      // The right side of AS is a class name and is already consumed, so the common ending that
      // parses a factor must be skipped.
      continue;
    } else {
      return left;
    }
    Skip();
    n->kids.push_back(std::move(left));
    n->kids.push_back(ParseFactor());
    left = std::move(n);
  }
}

NodePtr Parser::ParseFactor() {
  DepthGuard g(*this);
  const Token& t = Cur();
  switch (t.kind) {
    case Tok::Integer: {
      NodePtr n = New(NK::Const);
      n->val = Value(t.intValue);
      Skip();
      return n;
    }
    case Tok::Float: {
      NodePtr n = New(NK::Const);
      n->val = Value(t.floatValue);
      Skip();
      return n;
    }
    case Tok::String: {
      NodePtr n = New(NK::Const);
      n->val = Value(t.text);
      Skip();
      return n;
    }
    case Tok::Ident: {
      int row = t.row, col = t.col;
      // Includes the selectors, so the check below looks at the outermost node: a procedure call
      // that is itself the value is refused.
      NodePtr n = ParseDesignator();
      if ((n->kind == NK::Call && !n->routine->decl.isFunction) || (n->kind == NK::HostCall && !n->host->decl.isFunction))
        FailAt("Procedure has no value", row, col);
      return n;
    }
    case Tok::Keyword:
      if (t.upper == "NOT") {
        NodePtr n = New(NK::Not);
        Skip();
        // NOT takes a single factor, so "not a = b" means (not a) = b.
        n->kids.push_back(ParseFactor());
        return n;
      }
      if (t.upper == "NIL") {
        NodePtr n = New(NK::Const);
        n->val = Value::Nil();
        Skip();
        return n;
      }
      break;
    case Tok::Symbol:
      if (t.text == "(") {
        Skip();
        NodePtr n = ParseExpr();
        ExpectSym(")");
        // Selectors may follow the parentheses, as in "(a as TThing).Name".
        return ParseSelectors(std::move(n));
      }
      if (t.text == "-" || t.text == "+") {
        bool neg = t.text == "-";
        NodePtr n = New(NK::Neg);
        Skip();
        // The sign applies to one factor, so -2 * 3 is (-2) * 3.
        NodePtr f = ParseFactor();
        if (!neg) return f;
        if (f->kind == NK::Const && f->val.Kind() == VKind::Integer) {
          // Folding here makes -5 a plain constant. The node holds its own copy of the value, so a
          // named constant used as "-N" is not changed.
          f->val = NegateValue(f->val);
          return f;
        }
        n->kids.push_back(std::move(f));
        return n;
      }
      if (t.text == "[") {
        NodePtr n = New(NK::SetCons);
        Skip();
        if (!IsSym("]")) {
          do {
            NodePtr a = ParseExpr();
            // Only recorded as a Range node; ConstEval expands it when the set is used as a
            // constant.
            if (IsSym("..")) {
              NodePtr r = New(NK::Range);
              Skip();
              r->kids.push_back(std::move(a));
              r->kids.push_back(ParseExpr());
              n->kids.push_back(std::move(r));
            } else {
              n->kids.push_back(std::move(a));
            }
          } while (AcceptSym(","));
        }
        ExpectSym("]");
        return n;
      }
      break;
    default: break;
  }
  Expected("Expression");
}

// Accepts a script type name that stands for a class, a host class, or a host type with a class
// behind it, in that order. A script name of another kind hides the host and is an error.
const ClassInfo* Parser::ClassByName(const std::string& name, int row, int col) {
  std::string up = AnsiUpperCase(name);
  if (const Entry* e = FindScoped(up)) {
    if (e->k == Entry::K::Type && e->type->kind == TypeKind::Object && e->type->cls) return e->type->cls;
    FailAt("Class type expected: '" + name + "'", row, col);
  }
  const Symbol* s = host_.Find(up);
  if (s && s->kind == Symbol::Kind::Class) return s->cls;
  if (s && s->kind == Symbol::Kind::Type && s->type->kind == TypeKind::Object && s->type->cls) return s->type->cls;
  FailAt(s ? "Class type expected: '" + name + "'" : "Undeclared identifier: '" + name + "'", row, col);
}

// Gives the class an expression is known to have at compile time, or null when it is not known.
// Null is no error by itself: CheckMember then lets the name through, while ParseWith refuses the
// object.
const ClassInfo* Parser::StaticClass(const Node* n) {
  switch (n->kind) {
    case NK::Var:
      return n->type && n->type->kind == TypeKind::Object ? n->type->cls : nullptr;
    case NK::MethodCall:
    case NK::Member:
      // "SomeClass.Create" is the one member access with a known result: an object of that class.
      // Other methods and properties give null.
      if (n->name == "CREATE" && n->kids[0]->kind == NK::Const && n->kids[0]->val.Kind() == VKind::Class)
        return n->kids[0]->val.RawClass();
      return nullptr;
    case NK::Call:
      return n->routine->decl.result && n->routine->decl.result->kind == TypeKind::Object ? n->routine->decl.result->cls : nullptr;
    case NK::HostCall:
      return n->host->decl.result && n->host->decl.result->kind == TypeKind::Object ? n->host->decl.result->cls : nullptr;
    case NK::As:
    case NK::Cast:
      return n->cls ? n->cls : (n->type ? n->type->cls : nullptr);
    default:
      return nullptr;
  }
}

void Parser::CheckMember(const Node* n, const std::string& upper, const std::string& name, int row, int col) {
  if (n->kind == NK::Const && n->val.Kind() == VKind::Class) {
    // On a class itself: its constructor and its methods.
    const ClassInfo* cls = n->val.RawClass();
    // On a class itself properties are not accepted, as there is no object to read them from.
    if (upper != "CREATE" && !cls->FindMethod(upper)) FailAt("Undeclared identifier: '" + name + "' of class " + cls->name, row, col);
    return;
  }
  const ClassInfo* cls = StaticClass(n);
  if (cls && !cls->FindMethod(upper) && !cls->FindProperty(upper))
    FailAt("Undeclared identifier: '" + name + "' of class " + cls->name, row, col);
}

// Call nodes hold nothing but arguments, so child i belongs to parameter i. Omitted arguments are
// allowed down to RequiredCount and are not filled in here.
void Parser::ParseArgs(Node* call, const RoutineDecl& d, int row, int col) {
  if (AcceptSym("(")) {
    if (!IsSym(")")) {
      do {
        call->kids.push_back(ParseExpr());
      } while (AcceptSym(","));
    }
    ExpectSym(")");
  }
  if (call->kids.size() > d.params.size()) FailAt("Too many actual parameters for '" + d.name + "'", row, col);
  if (call->kids.size() < d.RequiredCount()) FailAt("Not enough actual parameters for '" + d.name + "'", row, col);
  for (size_t i = 0; i < call->kids.size(); ++i) {
    // A var parameter needs something that can be assigned to, so a constant, a call or a sum is
    // refused.
    if (d.params[i].byRef && !IsLValue(call->kids[i].get()))
      FailAt("Variable required for parameter '" + d.params[i].name + "'", call->kids[i]->row, call->kids[i]->col);
  }
}

// For method calls, whose first child is the object. Number and types of the arguments are not
// checked here.
void Parser::ParseDynArgs(Node* call) {
  ExpectSym("(");
  if (!IsSym(")")) {
    do {
      call->kids.push_back(ParseExpr());
    } while (AcceptSym(","));
  }
  ExpectSym(")");
}

// Resolves a name in a fixed order: open 'with' objects from the innermost, script scopes, then
// the host. The first match wins, so inside 'with' a member hides even a local variable. Selectors
// such as ".x" or "[i]" are added at the end.
NodePtr Parser::ParseDesignator() {
  int row = Cur().row, col = Cur().col;
  // Copied because parsing the arguments reads more tokens, which could invalidate references into
  // toks_.
  std::string name = Cur().text;
  std::string up = Cur().upper;
  Skip();
  NodePtr n;
  // Members of the objects of enclosing with statements come first.
  for (size_t i = withs_.size(); i-- > 0 && !n;) {
    const WithEntry& w = withs_[i];
    if (!w.cls->FindMethod(up) && !w.cls->FindProperty(up)) continue;
    auto obj = NewAt(NK::Var, row, col);
    obj->level = w.level;
    obj->index = w.index;
    obj->type = ObjectType(w.cls);
    if (IsSym("(")) {
      n = NewAt(NK::MethodCall, row, col);
      n->name = up;
      n->kids.push_back(std::move(obj));
      ParseDynArgs(n.get());
    } else if (IsSym("[") && w.cls->FindProperty(up) && !w.cls->FindProperty(up)->index.empty()) {
      // Only a property that takes an index itself absorbs the bracket. Otherwise the member is
      // built alone and ParseSelectors indexes its value.
      n = NewAt(NK::PropIndex, row, col);
      n->name = up;
      n->kids.push_back(std::move(obj));
      Skip();
      do {
        n->kids.push_back(ParseExpr());
      } while (AcceptSym(","));
      ExpectSym("]");
    } else {
      n = NewAt(NK::Member, row, col);
      n->name = up;
      n->kids.push_back(std::move(obj));
    }
  }
  if (!n) {
    if (const Entry* e = FindScoped(up)) {
      switch (e->k) {
        case Entry::K::Var:
          n = NewAt(NK::Var, row, col);
          n->level = e->level;
          n->index = e->index;
          n->type = e->type;
          n->ref = e->ref;
          break;
        case Entry::K::Const:
          n = NewAt(NK::Const, row, col);
          n->val = e->val;
          break;
        case Entry::K::Type:
          if (!IsSym("(")) {
            if (e->type->kind == TypeKind::Object && e->type->cls) {
              n = NewAt(NK::Const, row, col);
              // A class name without parentheses is the class as a value, which makes
              // "SomeClass.Create" possible.
              n->val = Value::Class(e->type->cls);
              break;
            }
            FailAt("Type name not allowed here: '" + name + "'", row, col);
          }
          Skip();
          n = NewAt(NK::Cast, row, col);
          n->type = e->type;
          n->kids.push_back(ParseExpr());
          ExpectSym(")");
          break;
        case Entry::K::Routine: {
          Routine* r = e->routine;
          bool own = false;
          for (Routine* c : compiling_) own |= c == r;
          // The ":=" is what separates the two uses of the name: without it, the function's name
          // inside its own body is a recursive call.
          if (own && r->decl.isFunction && IsSym(":=")) {
            // Assignment to the function's name sets its result.
            n = NewAt(NK::Var, row, col);
            n->level = r->level;
            n->index = r->resultSlot;
            n->type = r->decl.result;
            // Returns without looking for selectors, because ":=" is already the next token.
            return n;
          }
          n = NewAt(NK::Call, row, col);
          n->routine = r;
          ParseArgs(n.get(), r->decl, row, col);
          break;
        }
      }
    } else if (const Symbol* s = host_.Find(up)) {
      switch (s->kind) {
        case Symbol::Kind::Const:
          n = NewAt(NK::Const, row, col);
          n->val = s->value;
          break;
        case Symbol::Kind::Var:
          n = NewAt(NK::Var, row, col);
          // Host variables live in the first slots of the main frame, hence level 0.
          n->level = 0;
          n->index = s->index;
          n->type = s->type;
          break;
        case Symbol::Kind::Func:
          n = NewAt(NK::HostCall, row, col);
          // The node borrows the host's function, so the host unit must outlive the compiled
          // program.
          n->host = s->fn.get();
          ParseArgs(n.get(), s->fn->decl, row, col);
          break;
        case Symbol::Kind::Class:
        case Symbol::Kind::Type: {
          TypeRef t = s->kind == Symbol::Kind::Class ? MakeType(TypeKind::Object, s->cls->name) : s->type;
          const ClassInfo* cls = s->kind == Symbol::Kind::Class ? s->cls : t->cls;
          if (IsSym("(")) {
            Skip();
            n = NewAt(NK::Cast, row, col);
            n->type = t;
            // The class is set on a copy, since the original type may be shared.
            if (cls && !n->type->cls) {
              auto ct = std::make_shared<TypeInfo>(*t);
              ct->cls = cls;
              n->type = ct;
            }
            n->cls = cls;
            n->name = up;
            n->kids.push_back(ParseExpr());
            ExpectSym(")");
          } else if (cls) {
            n = NewAt(NK::Const, row, col);
            n->val = Value::Class(cls);
          } else {
            FailAt("Type name not allowed here: '" + name + "'", row, col);
          }
          break;
        }
      }
    } else {
      FailAt("Undeclared identifier: '" + name + "'", row, col);
    }
  }
  return ParseSelectors(std::move(n));
}

// Wraps the expression once per selector, with the previous node as first child: "a.b[1].c"
// becomes a Member on a PropIndex on a.
NodePtr Parser::ParseSelectors(NodePtr n) {
  for (;;) {
    if (IsSym(".")) {
      Skip();
      int row = Cur().row, col = Cur().col;
      // Keywords are accepted after the dot, so a member may be named like a reserved word, for
      // example "x.Type".
      if (Cur().kind != Tok::Ident && Cur().kind != Tok::Keyword) Expected("Identifier");
      std::string up = Cur().upper;
      // Has to run before n is moved into the new node and while the member name is still the
      // current token.
      CheckMember(n.get(), up, Cur().text, row, col);
      Skip();
      NodePtr m;
      if (IsSym("(")) {
        m = NewAt(NK::MethodCall, row, col);
        m->name = up;
        m->kids.push_back(std::move(n));
        ParseDynArgs(m.get());
      } else if (IsSym("[")) {
        Skip();
        // All indexes of a property go into one node: "x.Cells[1, 2]" has the object and two
        // indexes as children.
        m = NewAt(NK::PropIndex, row, col);
        m->name = up;
        m->kids.push_back(std::move(n));
        do {
          m->kids.push_back(ParseExpr());
        } while (AcceptSym(","));
        ExpectSym("]");
      } else {
        m = NewAt(NK::Member, row, col);
        m->name = up;
        m->kids.push_back(std::move(n));
      }
      n = std::move(m);
    } else if (IsSym("[")) {
      Skip();
      do {
        // For values, "a[i, j]" is the same as "a[i][j]", one Index node inside the other.
        NodePtr ix = New(NK::Index);
        ix->kids.push_back(std::move(n));
        ix->kids.push_back(ParseExpr());
        n = std::move(ix);
      } while (AcceptSym(","));
      ExpectSym("]");
    } else if (IsSym("^") || IsSym("@")) {
      Fail("Pointers are not supported");
    } else {
      return n;
    }
  }
}

// ---------------------------------------------------------------- entry points

void Parser::CompileInto(Program* prog, const std::vector<TypeRef>& hostVarTypes) {
  prog_ = prog;
  prog->main.level = 0;
  prog->main.decl.name = "main";
  // Host variables take the first slots, so with three of them they are 0 to 2 and the first
  // script variable is 3. The types must be in the order of the host's slot numbers.
  prog->main.frameSize = static_cast<int>(hostVarTypes.size());
  prog->main.slotTypes = hostVarTypes;
  scopes_.push_back(Scope{{}, &prog->main, 0});
  if (AcceptKw("PROGRAM")) {
    ExpectIdent();
    ExpectSym(";");
  }
  ParseDecls();
  if (IsKw("BEGIN")) {
    prog->main.body = ParseCompound();
    // Only tested, not consumed, so the lexer does not even read what follows and stray text there
    // cannot cause an error.
    if (!IsSym(".")) Expected("'.'");
    // Text after the final "end." is not part of the program.
  } else if (Cur().kind == Tok::End) {
    // A text with only declarations is valid and gets an empty main block.
    prog->main.body = New(NK::Block);
  } else {
    Expected("'begin'");
  }
  // Checked last, because a body may follow its forward heading anywhere later in the same block.
  for (const auto& r : prog->routines)
    if (!r->defined) FailAt("Unsatisfied forward declaration: '" + r->decl.name + "'", r->row, r->col);
  prog->main.defined = true;
}

void Parser::ParseDeclaration(RoutineDecl* out, std::vector<std::string>* typeNames) {
  // These two words are not keywords of the lexer, so they arrive as identifiers.
  bool special = Cur().kind == Tok::Ident && (Cur().upper == "CONSTRUCTOR" || Cur().upper == "DESTRUCTOR");
  if (!IsKw("FUNCTION") && !IsKw("PROCEDURE") && !special) Expected("'function' or 'procedure'");
  // Gives the scope a frame while the heading is parsed. It is gone on return, while prog_ and
  // scopes_ still point to it, so the parser must not parse anything afterwards.
  Program scratch;
  prog_ = &scratch;
  scopes_.push_back(Scope{{}, &scratch.main, 0});
  ParseHeading(out, typeNames);
  AcceptSym(";");
  if (Cur().kind != Tok::End) Expected("End of declaration");
}

// The type names are kept beside the parsed heading so that it can be bound again to the types of
// another unit.
struct CachedDecl {
  RoutineDecl decl;
  std::vector<std::string> typeNames;  // parameters in order, then the result
};

// Guards the map only. Entries are shared and const, so they can be read after the lock is
// released.
std::mutex gDeclCacheMutex;
// Keyed by the complete declaration text. Nothing is evicted; once the limit is reached, new texts
// are parsed each time.
std::unordered_map<std::string, std::shared_ptr<const CachedDecl>> gDeclCache;

// Resolves the cached declaration's type names again in Types (DWord may be a host alias).
bool Rebind(const CachedDecl& c, const Unit& types, RoutineDecl* out, std::string* error) {
  *out = c.decl;
  // Walks the type names in step with the parameters and afterwards points at the result name, if
  // there is one.
  size_t k = 0;
  for (ParamInfo& p : out->params) {
    const std::string& n = c.typeNames[k++];
    // These two are not looked up; such parameters keep the type made when the text was first
    // parsed.
    if (n == "Variant" || n == "array") continue;
    TypeRef t = types.FindType(n);
    if (!t) {
      *error = "Undeclared identifier: '" + n + "'";
      return false;
    }
    p.type = t;
    // The default was converted to the earlier type, so it has to follow the parameter to the new
    // one.
    if (p.hasDefault) p.defaultValue = ConvertTo(p.defaultValue, t);
  }
  if (k < c.typeNames.size() && out->isFunction) {
    TypeRef t = types.FindType(c.typeNames[k]);
    if (!t) {
      *error = "Undeclared identifier: '" + c.typeNames[k] + "'";
      return false;
    }
    out->result = t;
  }
  return true;
}

}  // namespace

// Returns false with message and position on failure. The program is filled during the parse, so
// after a failure it may hold part of the result and should not be run.
bool CompileProgram(std::string_view text, const Unit& host, const std::vector<TypeRef>& hostVarTypes,
                    Program* out, CompileError* error) {
  // Lives outside the try block because the handler for ScriptError, which brings no position,
  // asks it where the parse stopped.
  Parser p(text, host, false);
  try {
    p.CompileInto(out, hostVarTypes);
    return true;
  } catch (const ParseErr& e) {
    error->message = e.message;
    error->row = e.row;
    error->col = e.col;
  } catch (const ScriptError& e) {
    error->message = e.what();
    error->row = p.Where().first;
    error->col = p.Where().second;
  }
  return false;
}

// Serves a repeated text from the cache by rebinding its types, and parses a new one. Failed texts
// are not stored. The lock is not held while parsing, so two threads may parse the same text at
// once.
bool ParseDeclarationText(std::string_view text, const Unit& types, RoutineDecl* out, std::string* error) {
  std::string key(text);
  std::shared_ptr<const CachedDecl> cached;
  {
    std::lock_guard<std::mutex> lock(gDeclCacheMutex);
    auto it = gDeclCache.find(key);
    if (it != gDeclCache.end()) cached = it->second;
  }
  if (cached) {
    try {
      return Rebind(*cached, types, out, error);
    } catch (const ScriptError& e) {
      *error = e.what();
      return false;
    }
  }
  auto entry = std::make_shared<CachedDecl>();
  try {
    // True selects the declaration mode of the lexer, in which a quote left open directly before
    // ")" reads as an empty string.
    Parser p(text, types, true);
    p.ParseDeclaration(&entry->decl, &entry->typeNames);
  } catch (const ParseErr& e) {
    *error = e.message + " at " + std::to_string(e.row) + ":" + std::to_string(e.col);
    return false;
  } catch (const ScriptError& e) {
    *error = e.what();
    return false;
  }
  *out = entry->decl;
  std::lock_guard<std::mutex> lock(gDeclCacheMutex);
  // If another thread stored the same text meanwhile, emplace keeps that entry; the result is
  // already copied to out either way.
  if (gDeclCache.size() < kMaxCachedDeclarations) gDeclCache.emplace(std::move(key), std::move(entry));
  return true;
}

}  // namespace ytk::pas

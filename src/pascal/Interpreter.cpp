// The evaluator: frames reached through a display, var parameters as references to the
// caller's variables and array elements, try/except/finally over C++ exceptions, limits checked
// at one gate per statement and a recursion budget sized from the thread's real stack.
#include "pascal/Interpreter.h"

#include <chrono>
#include <new>

#include "core/text/qText.h"
#include "pascal/Ast.h"
#include "pascal/Parser.h"
#include "pascal/StdLib.h"
#include "pascal/ThreadStack.h"

namespace ytk::pas {

namespace {

// Objects one run may create; each costs a small shell until the run ends.
constexpr size_t kMaxObjectsPerRun = 1000000;
// Members a set constructor may expand a range to.
constexpr int64_t kMaxSetRange = 65536;

void Wipe(std::string& s) { WipeString(s); }

// Walks the whole subtree and hands the text held in constants and case labels to Wipe. It has to
// run before the tree is destroyed, since the strings are reached through the nodes. A null node
// is accepted, which covers a missing else part or routine body.
void WipeNode(Node* n) {
  if (!n) return;
  if (n->val.IsString()) Wipe(n->val.MutableString());
  for (CaseLabel& l : n->labels) {
    if (l.low.IsString()) Wipe(l.low.MutableString());
    if (l.high.IsString()) Wipe(l.high.MutableString());
  }
  for (auto& k : n->kids) WipeNode(k.get());
  WipeNode(n->elseBody.get());
}

// Stack kept free below the deepest script call for the host's handlers and for the statement
// and expression nesting between two calls: at least this (but at most half of the stack), or
// an eighth of a larger stack.
constexpr size_t kMinStackReserve = 256u << 10;
// Budget when the thread's stack bounds are unknown.
constexpr size_t kFallbackStackBytes = 512u << 10;

// What a var parameter names: a variable, or an element of the array that its parent names.
// An element is found again at every use, so the array may grow, shrink or be replaced while
// the routine runs without the reference ever pointing into freed items.
struct Ref {
  Value* slot = nullptr;  // a variable (its frame outlives every call it makes)
  TypeRef type;           // the variable's declared type
  std::shared_ptr<const Ref> parent;  // or: an element of this array
  int64_t index = 0;
  bool zeroLow = false;  // the parent is an open-array parameter, indexed from 0
};
using RefPtr = std::shared_ptr<const Ref>;

// Parameters take the first slots and the rest follow. Ref::slot points straight into this vector,
// so slots gets its full size before a reference to it is made and must not be resized while the
// routine runs.
struct Frame {
  std::vector<Value> slots;
  std::vector<RefPtr> refs;  // by parameter: what a var parameter names (empty: its own slot)
};

// An assignable place: a variable or array element (through a Ref), a character of a string, or
// a property of an object.
struct Place {
  // The kind is fixed when the place is built, from the value the variable holds at that moment.
  // Operands such as the object and the indexes are evaluated then and kept, so reading and later
  // writing the place does not run the script's index expressions twice.
  enum class K : uint8_t { Ref, Char, Prop, DefaultProp } kind = K::Ref;
  RefPtr ref;  // Ref; Char: the string variable
  int64_t index = 0;
  ScriptObject* obj = nullptr;
  std::string name;
  std::vector<Value> args;
};

// Turns a script index into a position in items. With low 5 and three items, index 6 gives 1,
// while 8 gives 3, which is past the end and raises ERangeError. With zeroLow the declared low
// bound is ignored, so the same array is reached with 0 to 2.
int64_t ItemPosition(const ArrayData* a, int64_t index, bool zeroLow) {
  int64_t low = zeroLow ? 0 : a->low;
  if (index < low || static_cast<uint64_t>(index - low) >= a->items.size())
    throw ScriptError("Index out of bounds (" + std::to_string(index) + ")", "ERangeError");
  return index - low;
}

bool IsOpenArray(const Node* n) { return n->type && n->type->openArray; }

// The ordinal of a for-loop bound or a character: a one-character text counts as its code.
int64_t OrdinalOf(const Value& v) {
  // The cast through unsigned char keeps codes from 128 upwards positive where char is signed;
  // without it a loop over such characters would start from a negative number.
  if (v.IsString() && v.RawString().size() == 1) return static_cast<unsigned char>(v.RawString()[0]);
  return v.AsInt();
}

std::string Pos(int row, int col) { return std::to_string(row) + ":" + std::to_string(col); }

}  // namespace

// Runs one compiled program over the globals that Execute prepared. Exec walks statements and
// reports Break, Continue and Exit as a Flow value, while script errors and aborts travel as C++
// exceptions. Eval walks expressions and returns values. Both meet in CallRoutine, which builds a
// Frame, enters it in the display and executes the body. Variables are found by level and slot
// through the display; assignments and var arguments go through Ref and Place, so storing into
// nested arrays, strings and properties is handled in one spot.
class Executor {
 public:
  enum class Flow : uint8_t { Normal, Break, Continue, Exit };

  Executor(Interpreter& in, Program& prog, Frame* globals) : in_(in), prog_(prog) {
    display_.assign(static_cast<size_t>(prog.maxLevel) + 1, nullptr);
    display_[0] = globals;
    char probe;
    stackBase_ = reinterpret_cast<uintptr_t>(&probe);
    // Sizes the recursion budget from the stack left at this point. With 8 MiB below, an eighth (1
    // MiB) is reserved and 7 MiB may be used; with 1 MiB the reserve is 256 KiB, leaving 768 KiB;
    // with 256 KiB the reserve is cut to half, leaving 128 KiB. A result of 0 from StackBytesBelow
    // means unknown and selects the fallback. The configured maxStackBytes can lower the budget
    // but not raise it.
    size_t below = StackBytesBelow(&probe);
    size_t reserve = below / 8 > kMinStackReserve ? below / 8 : kMinStackReserve;
    if (reserve > below / 2) reserve = below / 2;  // a small thread stack still gets half for calls
    stackBudget_ = below ? (below > reserve ? below - reserve : 0) : kFallbackStackBytes;
    if (in.limits_.maxStackBytes && in.limits_.maxStackBytes < stackBudget_) stackBudget_ = in.limits_.maxStackBytes;
  }
  size_t StackBudget() const { return stackBudget_; }

  Flow Exec(Node* n);
  Value Eval(Node* n);
  const std::string& ExceptionMessage() const {
    static const std::string kEmpty;
    if (excStack_.empty()) return kEmpty;
    const CurrentException& c = excStack_.back();
    // The object's current message is preferred, because a handler may have changed it. If the
    // handler has freed the object its data is gone, and the text saved when the handler was
    // entered is used.
    auto* d = c.obj ? c.obj->DataAs<ExceptionData>() : nullptr;
    return d ? d->message : c.message;
  }
  const std::string& ExceptionClass() const {
    static const std::string kEmpty;
    return excStack_.empty() ? kEmpty : excStack_.back().cls;
  }

 private:
  // One entry per handler now running, innermost last. obj is nullptr when the error carried no
  // object and the handler binds no variable; message and cls then hold everything known about the
  // error.
  struct CurrentException {
    std::string message;
    std::string cls;
    ScriptObject* obj;
  };

  // Counts statements in blocks and also passes of loops, so a loop with an empty body still
  // reaches the limit and the stop hook. A maxSteps of 10 lets ten steps through and aborts on the
  // eleventh. With stopPollSteps at 1000 the hook is asked at steps 1000, 2000 and so on; zero
  // switches either check off.
  void Step() {
    ++steps_;
    const Limits& l = in_.limits_;
    if (l.maxSteps && steps_ > l.maxSteps) throw SilentAbort{"Step limit reached"};
    if (l.stopPollSteps && steps_ % l.stopPollSteps == 0 && in_.stopHook_ && in_.stopHook_()) throw SilentAbort{};
  }
  void CheckStack() {
    char probe;
    uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
    // Takes the distance as an absolute value, so it works whichever way the stack grows. The
    // depth limit is a second, independent bound: with maxCallDepth 3, three nested routine calls
    // pass and a fourth fails.
    uintptr_t used = stackBase_ > here ? stackBase_ - here : here - stackBase_;
    if (used > stackBudget_ || depth_ >= in_.limits_.maxCallDepth)
      throw ScriptError("Stack overflow: calls nested too deep", "EStackOverflow");
  }

  Frame& FrameOf(const Node* n) { return *display_[static_cast<size_t>(n->level)]; }
  // A variable's value: its own slot, or what its var parameter names.
  const RefPtr* RefOf(const Node* n) {
    if (!n->ref) return nullptr;
    // The frame comes from the node's level, so a nested routine that uses an outer routine's var
    // parameter finds the reference in the outer frame. An empty entry means the argument was
    // copied in or defaulted, and the value then lives in the parameter's own slot.
    Frame& f = FrameOf(n);
    size_t i = static_cast<size_t>(n->index);
    return i < f.refs.size() && f.refs[i] ? &f.refs[i] : nullptr;
  }
  // Access for writing: going through Touch makes shared arrays on the path the variable's own.
  // Plain reads use ReadVar, which goes through Peek and avoids that copy.
  Value& SlotOf(const Node* n) {
    if (const RefPtr* r = RefOf(n)) return *Touch(**r);
    return FrameOf(n).slots[static_cast<size_t>(n->index)];
  }
  const Value& ReadVar(const Node* n) {
    if (const RefPtr* r = RefOf(n)) return *Peek(**r);
    return FrameOf(n).slots[static_cast<size_t>(n->index)];
  }
  void StoreVar(const Node* n, const Value& v) {
    // The value is converted to the parameter's declared type first, and Store then converts again
    // to the type of what the reference names, since the two need not be the same TypeRef.
    if (const RefPtr* r = RefOf(n)) return Store(**r, ConvertTo(v, n->type));
    FrameOf(n).slots[static_cast<size_t>(n->index)] = ConvertTo(v, n->type);
  }

  Flow ExecInner(Node* n);
  Flow ExecTryExcept(Node* n);
  Flow ExecFor(Node* n);
  [[gnu::noinline]] bool Test(Node* cond);
  [[gnu::noinline]] void Discard(Node* n);
  [[gnu::noinline]] void ExecAssign(Node* n);
  [[gnu::noinline]] Node* CaseBranch(Node* n);
  [[gnu::noinline]] void BindWith(Node* n);
  [[gnu::noinline]] void SetExitValue(Node* n);
  [[noreturn]] [[gnu::noinline]] void ExecRaise(Node* n);
  [[gnu::noinline]] bool ForBounds(Node* n, int64_t* from, int64_t* to);
  [[gnu::noinline]] void StoreCounter(Node* var, int64_t i, bool chars);
  [[gnu::noinline]] Value EvalBinary(Node* n);
  [[gnu::noinline]] Value EvalOther(Node* n);
  [[gnu::noinline]] void BindArgs(Routine* r, Node* call, Frame* f, std::vector<std::unique_ptr<Place>>* copied);
  Value EvalIndex(const Value& base, const Value& idx, bool zeroLow = false);
  Value EvalSet(Node* n);
  Value EvalCast(Node* n);

  // References: Peek reads without copying shared items, Touch makes them the variable's own
  // first (a value array shared with another variable is copied), Store converts and writes.
  const Value* Peek(const Ref& r);
  Value* Touch(const Ref& r);
  void Store(const Ref& r, Value v);
  RefPtr MakeRef(Node* n);  // nullptr: N names no variable or array element
  std::unique_ptr<Place> MakePlace(Node* n);
  Value ReadPlace(Place& p);
  void WritePlace(Place& p, const Value& v);

  void CheckArgCount(const RoutineDecl& d, size_t given);
  void BuildArgs(const RoutineDecl& d, Node* call, size_t argStart, std::vector<Value>* args,
                 std::vector<std::unique_ptr<Place>>* places);
  Value CallRoutine(Routine* r, Node* call);
  Value CallHost(const HostFunction& f, ScriptObject* inst, Node* call, size_t argStart);
  Value InvokeHandler(const HostHandler& h, const std::string& upper, ScriptObject* inst, std::vector<Value>& args);
  Value CallMethod(const Value& objv, const std::string& name, Node* call, size_t argStart);
  Value GetMember(const Value& objv, const std::string& name, Node* at);
  Value GetProperty(ScriptObject* obj, const PropertyInfo& p, std::vector<Value> args);
  void SetProperty(ScriptObject* obj, const PropertyInfo& p, std::vector<Value> args, const Value& v);
  ScriptObject* LiveObject(const Value& v, const std::string& member);
  const PropertyInfo* DefaultProp(ScriptObject* obj);
  ScriptObject* ExceptionObjectFor(const ScriptError& e, const ClassInfo* cls);

  Interpreter& in_;
  Program& prog_;
  // Indexed by routine level: the frame currently visible at that level, with the globals at 0.
  // CallRoutine replaces one entry and restores it on the way out.
  std::vector<Frame*> display_;
  std::vector<CurrentException> excStack_;
  uintptr_t stackBase_ = 0;
  size_t stackBudget_ = 0;
  uint64_t steps_ = 0;
  int depth_ = 0;
};

// ---------------------------------------------------------------- statements

Executor::Flow Executor::Exec(Node* n) {
  // Eval adds no position, so an error raised inside an expression gets that of the innermost
  // statement around it. Outer statements see a row that is already set and leave it alone.
  // Rethrowing with a bare throw passes on the same object, including the position written into
  // it.
  try {
    return ExecInner(n);
  } catch (ScriptError& e) {
    if (e.row == 0) {
      e.row = n->row;
      e.col = n->col;
    }
    throw;
  }
}

// Every C++ frame on the way from one script call to the next is part of what a script's
// recursion costs, so the statements that recurse keep their frames small and leave the work
// with values (each a few dozen bytes) to helpers that are not inlined into them.
Executor::Flow Executor::ExecInner(Node* n) {
  switch (n->kind) {
    case NK::Empty: return Flow::Normal;
    case NK::Block:
      for (auto& k : n->kids) {
        Step();
        Flow f = Exec(k.get());
        // Anything but Normal ends the block at once and goes up unchanged, until a loop consumes
        // Break or Continue, or CallRoutine ends the Exit.
        if (f != Flow::Normal) return f;
      }
      return Flow::Normal;
    case NK::Assign: ExecAssign(n); return Flow::Normal;
    case NK::If:
      if (Test(n->kids[0].get())) return Exec(n->kids[1].get());
      if (n->kids.size() > 2) return Exec(n->kids[2].get());
      return Flow::Normal;
    case NK::While:
      for (;;) {
        Step();
        // Continue needs no case of its own: like Normal, it falls through to the next pass, which
        // counts a step and tests the condition again.
        if (!Test(n->kids[0].get())) return Flow::Normal;
        Flow f = Exec(n->kids[1].get());
        if (f == Flow::Break) return Flow::Normal;
        if (f == Flow::Exit) return f;
      }
    case NK::Repeat:
      for (;;) {
        Step();
        Flow f = Exec(n->kids[1].get());
        if (f == Flow::Break) return Flow::Normal;
        if (f == Flow::Exit) return f;
        // The condition is tested after the body, so the body runs at least once, and Continue
        // also arrives here rather than skipping the test.
        if (Test(n->kids[0].get())) return Flow::Normal;
      }
    case NK::For: return ExecFor(n);
    case NK::Case: {
      Node* branch = CaseBranch(n);
      return branch ? Exec(branch) : Flow::Normal;
    }
    case NK::With:
      // The object expression is evaluated once, before the body, and kept in the hidden slot.
      BindWith(n);
      return Exec(n->kids[1].get());
    case NK::TryExcept: return ExecTryExcept(n);
    case NK::TryFinally: {
      Flow f;
      try {
        f = Exec(n->kids[0].get());
      } catch (...) {
        // The finally part runs for errors and for the silent abort alike.
        Exec(n->kids[1].get());
        // Reached when the finally part completed; its Flow is dropped here and the pending
        // exception continues. If the finally part itself throws, that exception takes the place
        // of the first.
        throw;
      }
      Flow g = Exec(n->kids[1].get());
      // A Break, Continue or Exit inside the finally part overrides the way the body ended;
      // otherwise the body's own Flow is passed on.
      return g != Flow::Normal ? g : f;
    }
    case NK::Raise: ExecRaise(n);
    case NK::Exit:
      if (!n->kids.empty()) SetExitValue(n);
      return Flow::Exit;
    case NK::Break: return Flow::Break;
    case NK::Continue: return Flow::Continue;
    default:
      Discard(n->kind == NK::ExprStmt ? n->kids[0].get() : n);
      return Flow::Normal;
  }
}

bool Executor::Test(Node* cond) { return Eval(cond).AsBool(); }

void Executor::Discard(Node* n) { Eval(n); }

void Executor::ExecAssign(Node* n) {
  Node* target = n->kids[0].get();
  // The right side runs before the target's object and index expressions, so in A[F] := G the call
  // G comes first. A plain variable is stored directly and needs no Place.
  Value v = Eval(n->kids[1].get());
  if (target->kind == NK::Var) {
    StoreVar(target, v);
  } else {
    auto p = MakePlace(target);
    WritePlace(*p, v);
  }
}

Node* Executor::CaseBranch(Node* n) {
  Value sel = Eval(n->kids[0].get());
  for (size_t i = 1; i < n->kids.size(); ++i) {
    Node* b = n->kids[i].get();
    // Labels are tried in source order and the first hit wins. Range ends are inclusive: for a
    // label 1..5, a selector of 5 passes both comparisons. Without a hit the else part is
    // returned, which may be nullptr, and the caller then does nothing.
    for (const CaseLabel& l : b->labels) {
      bool hit = l.range ? BinaryOp(Op::Ge, sel, l.low).RawBool() && BinaryOp(Op::Le, sel, l.high).RawBool()
                         : BinaryOp(Op::Eq, sel, l.low).RawBool();
      if (hit) return b->kids[0].get();
    }
  }
  return n->elseBody.get();
}

void Executor::BindWith(Node* n) {
  Value obj = Eval(n->kids[0].get());
  // Fails at the with statement itself for a nil or freed object, before the body has run any
  // statement.
  LiveObject(obj, "with");
  SlotOf(n) = obj;
}

// Stores the converted value in the function's result slot, which CallRoutine reads after the body
// has ended. The caller then returns Flow::Exit.
void Executor::SetExitValue(Node* n) { SlotOf(n) = ConvertTo(Eval(n->kids[0].get()), n->type); }

// Turns the three forms of raise into a ScriptError. Without an operand it rebuilds the error of
// the innermost running handler. An exception object travels along in exceptionObject, so the
// handler that catches it receives the same object and not a copy. A value that is not an object
// becomes the message through AsString.
void Executor::ExecRaise(Node* n) {
  if (n->kids.empty()) {
    if (excStack_.empty()) throw ScriptError("Re-raise outside an exception handler");
    // The handler's exception object, with what the handler changed in it.
    const CurrentException& c = excStack_.back();
    auto* d = c.obj ? c.obj->DataAs<ExceptionData>() : nullptr;
    ScriptError e(d ? d->message : c.message, c.obj ? c.obj->Class()->name : c.cls);
    e.exceptionObject = c.obj;
    throw e;
  }
  Value v = Eval(n->kids[0].get());
  if (v.IsObject()) {
    ScriptObject* o = LiveObject(v, "raise");
    const ClassInfo* exc = in_.FindClass("Exception");
    // Checked before throwing, so an object of a class outside the Exception tree cannot enter the
    // handler search. Without a registered Exception class no object can be raised.
    if (!exc || !o->Class()->InheritsFrom(exc)) throw ScriptError("Only exception objects can be raised", "EInvalidCast");
    auto* d = o->DataAs<ExceptionData>();
    ScriptError e(d ? d->message : std::string(), o->Class()->name);
    e.exceptionObject = o;
    throw e;
  }
  throw ScriptError(v.AsString());
}

bool Executor::ForBounds(Node* n, int64_t* from, int64_t* to) {
  Node* var = n->kids[0].get();
  // Both bounds are evaluated once, from before to, ahead of the first pass. Changing a variable
  // used in the upper bound inside the body therefore does not change the number of passes.
  Value fromV = Eval(n->kids[1].get());
  Value toV = Eval(n->kids[2].get());
  // A Char control variable runs over character codes (so does an untyped one from a character);
  // an integer one reads its bounds as numbers.
  bool chars = (var->type && var->type->isChar) ||
               (fromV.IsString() && fromV.RawString().size() == 1 && !(var->type && var->type->kind == TypeKind::Integer));
  *from = chars ? OrdinalOf(fromV) : fromV.AsInt();
  *to = chars ? OrdinalOf(toV) : toV.AsInt();
  return chars;
}

void Executor::StoreCounter(Node* var, int64_t i, bool chars) {
  // Character loops store one-character text: counter 65 arrives in the variable as 'A'. StoreVar
  // then converts to the variable's type and follows a var parameter.
  StoreVar(var, chars ? Value(std::string(1, static_cast<char>(i & 0xFF))) : Value(i));
}

Executor::Flow Executor::ExecFor(Node* n) {
  Node* var = n->kids[0].get();
  int64_t from = 0, to = 0;
  bool chars = ForBounds(n, &from, &to);
  bool down = n->flag;
  // An empty range returns before the control variable is written, so it keeps its old value.
  if (down ? from < to : from > to) return Flow::Normal;
  // The counter is kept here and not read back from the script's variable, so an assignment to the
  // variable in the body lasts until the next pass overwrites it. Leaving on i == to before
  // stepping keeps the counter from overflowing when the bound is the largest or smallest int64.
  // After a loop from 1 to 3 the variable still holds 3, unless the body changed it.
  for (int64_t i = from;; down ? --i : ++i) {
    Step();
    StoreCounter(var, i, chars);
    Flow f = Exec(n->kids[3].get());
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
    if (i == to) break;
  }
  return Flow::Normal;
}

// Gives the handler's variable an object. An error raised from a script object already has one; an
// error from the runtime or a host function gets one made here, with its message stored as
// ExceptionData in place of whatever NewObject set up. NewObject counts it towards the run's
// object limit and may itself throw.
ScriptObject* Executor::ExceptionObjectFor(const ScriptError& e, const ClassInfo* cls) {
  if (e.exceptionObject) return e.exceptionObject;
  ScriptObject* o = in_.NewObject(cls);
  auto d = std::make_unique<ExceptionData>();
  d->message = e.what();
  o->SetData(std::move(d));
  return o;
}

// Runs the body and looks for a handler when a ScriptError arrives. SilentAbort is not caught
// here, so a script cannot swallow a stop request or the step limit. Handlers are tried in order
// and the first whose class is an ancestor of, or equal to, the error's class is used; one without
// a class takes whatever reaches it. If none fits, the error goes on unchanged.
Executor::Flow Executor::ExecTryExcept(Node* n) {
  try {
    return Exec(n->kids[0].get());
  } catch (ScriptError& e) {
    const ClassInfo* base = in_.FindClass("Exception");
    const ClassInfo* cls = e.exceptionObject ? e.exceptionObject->Class() : in_.FindClass(e.ClassName());
    // An error class name that is not registered, or is not derived from Exception, is treated as
    // plain Exception, so a handler for Exception still catches it.
    if (!cls || !base || !cls->InheritsFrom(base)) cls = base;
    for (size_t i = 1; i < n->kids.size(); ++i) {
      Node* h = n->kids[i].get();
      if (h->cls && !(cls && cls->InheritsFrom(h->cls))) continue;
      ScriptObject* obj = e.exceptionObject;
      // An object is created when the handler names a variable for it; other handlers spare that
      // cost and work from the saved text.
      if (h->index >= 0) {
        obj = ExceptionObjectFor(e, cls);
        SlotOf(h) = Value::Object(obj);
      }
      excStack_.push_back(CurrentException{e.what(), e.exceptionObject ? e.exceptionObject->Class()->name : e.ClassName(), obj});
      // Popped by a destructor because the handler may leave through Exit, a new error or a
      // re-raise. Without it, the enclosing handler would afterwards see this handler's exception
      // as the current one.
      struct Pop {
        std::vector<CurrentException>& s;
        ~Pop() { s.pop_back(); }
      } pop{excStack_};
      return Exec(h->kids[0].get());
    }
    throw;
  }
}

// ---------------------------------------------------------------- expressions

// The cases a call passes through stay here; the rest are in EvalOther (see ExecInner).
Value Executor::Eval(Node* n) {
  switch (n->kind) {
    case NK::Const: return n->val;
    case NK::Var:
      // A var open-array parameter sees the caller's array from index 0.
      if (IsOpenArray(n)) return EvalOther(n);
      return ReadVar(n);
    case NK::Call: return CallRoutine(n->routine, n);
    case NK::HostCall: return CallHost(*n->host, nullptr, n, 0);
    case NK::Binary: return EvalBinary(n);
    default: return EvalOther(n);
  }
}

Value Executor::EvalBinary(Node* n) {
  Value a = Eval(n->kids[0].get());
  // The left operand is evaluated in its own statement, which fixes the order; as two arguments of
  // one call, C++ would leave the order open.
  return BinaryOp(n->op, a, Eval(n->kids[1].get()));
}

Value Executor::EvalOther(Node* n) {
  switch (n->kind) {
    case NK::Var: {
      const Value& v = ReadVar(n);
      // An array that already starts at 0 is returned as it is; one with another low bound goes
      // through ConvertTo to the open-array type.
      if (v.Kind() == VKind::Array && v.Items()->low != 0) return ConvertTo(v, n->type);
      return v;
    }
    case NK::Member: return GetMember(Eval(n->kids[0].get()), n->name, n);
    case NK::MethodCall: return CallMethod(Eval(n->kids[0].get()), n->name, n, 1);
    case NK::Index: {
      Node* base = n->kids[0].get();
      // The index comes first because it may call a routine that assigns to the variable. ReadVar
      // returns a reference into the variable's storage, so it is taken after those calls are
      // done. Reading a variable this way also avoids evaluating it into a temporary first.
      Value idx = Eval(n->kids[1].get());
      if (base->kind == NK::Var) return EvalIndex(ReadVar(base), idx, IsOpenArray(base));
      return EvalIndex(Eval(base), idx);
    }
    case NK::PropIndex: {
      Value objv = Eval(n->kids[0].get());
      std::vector<Value> args;
      for (size_t i = 1; i < n->kids.size(); ++i) args.push_back(Eval(n->kids[i].get()));
      if (objv.IsObject()) {
        ScriptObject* o = LiveObject(objv, n->name);
        const PropertyInfo* p = o->Class()->FindProperty(n->name);
        // An indexed property takes the whole argument list at once. Otherwise the member is read
        // first and its value is indexed step by step, so X.Items[1, 2] becomes the value's
        // element 1 and then that element's element 2.
        if (p && !p->index.empty()) return GetProperty(o, *p, std::move(args));
      }
      Value v = GetMember(objv, n->name, n);
      for (const Value& a : args) v = EvalIndex(v, a);
      return v;
    }
    case NK::AndThen: {
      Value a = Eval(n->kids[0].get());
      // The right side is skipped when the left is a Boolean false. A left value of another kind
      // evaluates both sides and leaves the meaning of and to BinaryOp; the or case below mirrors
      // this with true.
      if (a.Kind() == VKind::Boolean) {
        if (!a.RawBool()) return Value(false);
        return Value(Eval(n->kids[1].get()).AsBool());
      }
      return BinaryOp(Op::And, a, Eval(n->kids[1].get()));
    }
    case NK::OrElse: {
      Value a = Eval(n->kids[0].get());
      if (a.Kind() == VKind::Boolean) {
        if (a.RawBool()) return Value(true);
        return Value(Eval(n->kids[1].get()).AsBool());
      }
      return BinaryOp(Op::Or, a, Eval(n->kids[1].get()));
    }
    case NK::Neg: return NegateValue(Eval(n->kids[0].get()));
    case NK::Not: return NotValue(Eval(n->kids[0].get()));
    case NK::SetCons: return EvalSet(n);
    case NK::Is: {
      Value v = Eval(n->kids[0].get());
      ScriptObject* o = v.AsObject();
      // Answers False for nil and for a freed object, so the test can be used without a check
      // beforehand.
      return Value(o && !o->Freed() && o->Class()->InheritsFrom(n->cls));
    }
    case NK::As: {
      Value v = Eval(n->kids[0].get());
      ScriptObject* o = v.AsObject();
      // Nil passes the cast unchanged. A freed object can still be checked, because its shell
      // keeps the class until the objects are cleared.
      if (o && !o->Class()->InheritsFrom(n->cls))
        throw ScriptError("Invalid class typecast: " + o->Class()->name + " is not " + n->cls->name, "EInvalidCast");
      return v;
    }
    case NK::Cast: return EvalCast(n);
    default: break;
  }
  throw ScriptError("Statement used as an expression");
}

Value Executor::EvalCast(Node* n) {
  Value v = Eval(n->kids[0].get());
  if (n->cls) {
    ScriptObject* o = v.AsObject();
    if (o && !o->Class()->InheritsFrom(n->cls))
      throw ScriptError("Invalid class typecast: " + o->Class()->name + " is not " + n->cls->name, "EInvalidCast");
    return Value::Object(o);
  }
  const std::string& t = n->name;
  // The numeric casts keep the low bits and do not check the range: Byte(300) is 44, DWord(-1) is
  // 4294967295, Integer(4294967295) is -1, SmallInt(40000) is -25536 and ShortInt(200) is -56.
  // Narrowing goes through the unsigned type first. Char of a number is handled here, so Char(65)
  // gives 'A'; Char of another kind drops down to ConvertTo.
  if (t == "CHAR" && v.Kind() == VKind::Integer) return Value(std::string(1, static_cast<char>(v.RawInt() & 0xFF)));
  if (t == "BYTE") return Value(v.AsInt() & 0xFF);
  if (t == "WORD") return Value(v.AsInt() & 0xFFFF);
  if (t == "DWORD" || t == "CARDINAL" || t == "LONGWORD") return Value(static_cast<int64_t>(v.AsInt() & 0xFFFFFFFF));
  if (t == "INTEGER" || t == "LONGINT") return Value(static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v.AsInt()))));
  if (t == "SMALLINT") return Value(static_cast<int64_t>(static_cast<int16_t>(static_cast<uint16_t>(v.AsInt()))));
  if (t == "SHORTINT") return Value(static_cast<int64_t>(static_cast<int8_t>(static_cast<uint8_t>(v.AsInt()))));
  return ConvertTo(v, n->type);
}

Value Executor::EvalSet(Node* n) {
  std::vector<Value> m;
  for (auto& k : n->kids) {
    if (k->kind != NK::Range) {
      m.push_back(Eval(k.get()));
      continue;
    }
    Value lo = Eval(k->kids[0].get()), hi = Eval(k->kids[1].get());
    bool chars = lo.IsString();
    auto ord = [](const Value& v) -> int64_t {
      // Text counts by its first byte and empty text as 0. Taking the byte as unsigned keeps the
      // order right for codes from 128 upwards.
      if (v.IsString()) return v.RawString().empty() ? 0 : static_cast<unsigned char>(v.RawString()[0]);
      return v.AsInt();
    };
    int64_t a = ord(lo), b = ord(hi);
    // Checked before expanding, so a huge range fails without allocating. The subtraction is
    // unsigned because b - a could overflow int64. 0..65535 has 65536 members and passes, 0..65536
    // is refused; a reversed range such as 5..1 adds no members.
    if (b >= a && static_cast<uint64_t>(b) - static_cast<uint64_t>(a) >= static_cast<uint64_t>(kMaxSetRange))
      throw ScriptError("Set range too large", "ERangeError");
    for (int64_t v = a; v <= b; ++v) m.push_back(chars ? Value(std::string(1, static_cast<char>(v))) : Value(v));
  }
  CheckListSize(m.size());
  return Value::SetConstructor(std::move(m));
}

// Reads one element by the kind of the base: an object answers through its default property, an
// array through ItemPosition, and text counts from 1, so index 1 of 'abc' is 'a' and index 0
// raises ERangeError. Values of other kinds cannot be indexed.
Value Executor::EvalIndex(const Value& base, const Value& idx, bool zeroLow) {
  switch (base.Kind()) {
    case VKind::Object: {
      ScriptObject* o = LiveObject(base, "[]");
      const PropertyInfo* p = DefaultProp(o);
      return GetProperty(o, *p, {idx});
    }
    case VKind::Array: {
      const ArrayData* a = base.Items();
      return a->items[static_cast<size_t>(ItemPosition(a, idx.AsInt(), zeroLow))];
    }
    case VKind::String: {
      int64_t i = idx.AsInt();
      const std::string& s = base.RawString();
      if (i < 1 || static_cast<uint64_t>(i) > s.size())
        throw ScriptError("Index out of bounds (" + std::to_string(i) + ")", "ERangeError");
      return Value(std::string(1, s[static_cast<size_t>(i - 1)]));
    }
    default: break;
  }
  throw ScriptError(std::string("A value of type ") + base.KindName() + " cannot be indexed");
}

// ---------------------------------------------------------------- references and places

const Value* Executor::Peek(const Ref& r) {
  if (!r.parent) return r.slot;
  const Value* arr = Peek(*r.parent);
  if (arr->Kind() != VKind::Array) throw ScriptError(std::string("A value of type ") + arr->KindName() + " cannot be indexed");
  const ArrayData* a = arr->Items();
  return &a->items[static_cast<size_t>(ItemPosition(a, r.index, r.zeroLow))];
}

Value* Executor::Touch(const Ref& r) {
  if (!r.parent) return r.slot;
  Value* arr = Touch(*r.parent);
  if (arr->Kind() != VKind::Array) throw ScriptError(std::string("A value of type ") + arr->KindName() + " cannot be indexed");
  // Making the items unshared from the outermost array inwards matters: the inner array must be
  // taken from the variable's own copy, or the write would show up in another variable that shares
  // the outer items.
  ArrayData* a = arr->MutableItems();
  return &a->items[static_cast<size_t>(ItemPosition(a, r.index, r.zeroLow))];
}

// Writes through a reference. A variable converts to its own declared type, an element to the
// array's element type. Conversion, bounds, the self-containment check and nesting are dealt with
// before the final assignment, so an error in them leaves the element unchanged.
void Executor::Store(const Ref& r, Value v) {
  if (!r.parent) {
    *r.slot = ConvertTo(v, r.type);
    return;
  }
  Value* arr = Touch(*r.parent);
  if (arr->Kind() != VKind::Array) throw ScriptError("Left side cannot be assigned to");
  ArrayData* a = arr->MutableItems();
  Value conv = ConvertTo(v, a->elemType);
  size_t pos = static_cast<size_t>(ItemPosition(a, r.index, r.zeroLow));
  // A dynamic array is shared, so an element that leads back to it would make a loop.
  if (a->dynamic && ArrayReaches(conv, a)) throw ScriptError("Arrays nested too deep: an array cannot contain itself", "EOutOfMemory");
  // Every array on the way down gets at least the depth the new element brings.
  int d = NestingOf(conv) + 1;
  // Walks outwards and raises recorded depths where needed. If NestingOf gives 1 for the new
  // element, its array needs a depth of 2 and the array around that one 3. Depths are raised but
  // not lowered here, so depth is an upper bound after a deep element has been replaced by a flat
  // one.
  for (const Ref* q = r.parent.get(); q; q = q->parent.get(), ++d) {
    CheckNesting(d);
    Value* held = Touch(*q);
    if (!held->Items()) break;
    ArrayData* h = held->MutableItems();
    if (h->depth < d) h->depth = d;
  }
  a->items[pos] = std::move(conv);
}

RefPtr Executor::MakeRef(Node* n) {
  if (n->kind == NK::Var) {
    // A var parameter passed on as a var argument yields the reference it already holds, so a
    // chain of such calls ends at the original variable and does not grow a link per call.
    if (const RefPtr* r = RefOf(n)) return *r;
    auto r = std::make_shared<Ref>();
    // A raw pointer into the frame is enough: the reference is used by routines called from here,
    // and this frame stays alive until they return.
    r->slot = &FrameOf(n).slots[static_cast<size_t>(n->index)];
    r->type = n->type;
    return r;
  }
  if (n->kind != NK::Index) return nullptr;
  Node* base = n->kids[0].get();
  RefPtr parent = MakeRef(base);
  if (!parent) return nullptr;
  Value idx = Eval(n->kids[1].get());
  const Value* arr = Peek(*parent);
  if (arr->Kind() != VKind::Array) return nullptr;
  auto r = std::make_shared<Ref>();
  r->parent = std::move(parent);
  r->index = idx.AsInt();
  r->zeroLow = base->kind == NK::Var && IsOpenArray(base);
  ItemPosition(arr->Items(), r->index, r->zeroLow);  // an element that does not exist is an error now
  return r;
}

// Evaluates what is left of := or behind a var argument into a Place. Variables and array elements
// become references, characters of a string keep the string's reference and an index, and
// properties keep their live object and arguments. Other nodes, such as a constant, are refused,
// which is also how a constant given for a var parameter of a host function is reported.
std::unique_ptr<Place> Executor::MakePlace(Node* n) {
  auto p = std::make_unique<Place>();
  switch (n->kind) {
    case NK::Var:
      p->kind = Place::K::Ref;
      p->ref = MakeRef(n);
      return p;
    case NK::Index: {
      Node* base = n->kids[0].get();
      if (base->kind == NK::Var || base->kind == NK::Index) {
        if (RefPtr parent = MakeRef(base)) {
          Value idx = Eval(n->kids[1].get());
          const Value* cur = Peek(*parent);
          if (cur->Kind() == VKind::Object) {
            p->kind = Place::K::DefaultProp;
            p->obj = LiveObject(*cur, "[]");
            p->args.push_back(idx);
            return p;
          }
          if (cur->Kind() == VKind::String) {
            p->kind = Place::K::Char;
            p->ref = std::move(parent);
            p->index = idx.AsInt();
            return p;
          }
          if (cur->Kind() != VKind::Array)
            throw ScriptError(std::string("A value of type ") + cur->KindName() + " cannot be indexed");
          auto r = std::make_shared<Ref>();
          r->parent = std::move(parent);
          r->index = idx.AsInt();
          r->zeroLow = base->kind == NK::Var && IsOpenArray(base);
          // The element's bounds are not tested at this point; Store or Touch does so when the
          // place is used.
          p->kind = Place::K::Ref;
          p->ref = std::move(r);
          return p;
        }
      }
      // For a base without storage of its own, such as a function result, an indexed assignment
      // has to go to an object's default property. LiveObject reports a nil or freed object.
      Value b = Eval(base);
      Value idx = Eval(n->kids[1].get());
      p->kind = Place::K::DefaultProp;
      p->obj = LiveObject(b, "[]");
      p->args.push_back(idx);
      return p;
    }
    case NK::Member:
      p->kind = Place::K::Prop;
      p->obj = LiveObject(Eval(n->kids[0].get()), n->name);
      p->name = n->name;
      return p;
    case NK::PropIndex:
      p->kind = Place::K::Prop;
      p->obj = LiveObject(Eval(n->kids[0].get()), n->name);
      p->name = n->name;
      for (size_t i = 1; i < n->kids.size(); ++i) p->args.push_back(Eval(n->kids[i].get()));
      return p;
    default: break;
  }
  throw ScriptError("Left side cannot be assigned to");
}

Value Executor::ReadPlace(Place& p) {
  switch (p.kind) {
    // Read for writing: the value goes back here, so shared value arrays are made its own.
    case Place::K::Ref: return *Touch(*p.ref);
    case Place::K::Char: return EvalIndex(*Peek(*p.ref), Value(p.index));
    case Place::K::Prop: {
      const PropertyInfo* prop = p.obj->Class()->FindProperty(p.name);
      if (!prop) throw ScriptError("Unknown property '" + p.name + "' of " + p.obj->Class()->name);
      return GetProperty(p.obj, *prop, p.args);
    }
    case Place::K::DefaultProp: return GetProperty(p.obj, *DefaultProp(p.obj), p.args);
  }
  return Value();
}

void Executor::WritePlace(Place& p, const Value& v) {
  switch (p.kind) {
    case Place::K::Ref: Store(*p.ref, v); return;
    case Place::K::Char: {
      // The string variable is looked up afresh, and its kind and length are tested again, because
      // a routine called since MakePlace may have changed it. The value must be a single byte of
      // text, so the string's length stays the same.
      Value* s = Touch(*p.ref);
      if (!s->IsString()) throw ScriptError("Left side cannot be assigned to");
      std::string c = v.AsString();
      if (c.size() != 1) throw ScriptError("A character is expected", "EConvertError");
      std::string& str = s->MutableString();
      if (p.index < 1 || static_cast<uint64_t>(p.index) > str.size())
        throw ScriptError("Index out of bounds (" + std::to_string(p.index) + ")", "ERangeError");
      str[static_cast<size_t>(p.index - 1)] = c[0];
      return;
    }
    case Place::K::Prop: {
      const PropertyInfo* prop = p.obj->Class()->FindProperty(p.name);
      if (!prop) throw ScriptError("Unknown property '" + p.name + "' of " + p.obj->Class()->name);
      SetProperty(p.obj, *prop, p.args, v);
      return;
    }
    case Place::K::DefaultProp: SetProperty(p.obj, *DefaultProp(p.obj), p.args, v); return;
  }
}

// ---------------------------------------------------------------- calls

void Executor::CheckArgCount(const RoutineDecl& d, size_t given) {
  // Accepts a count from RequiredCount up to the full list. For (A, B; C = 0) that means two or
  // three arguments; with two, the caller fills C from its default.
  if (given > d.params.size()) throw ScriptError("Too many actual parameters for '" + d.name + "'");
  if (given < d.RequiredCount()) throw ScriptError("Not enough actual parameters for '" + d.name + "'");
}

// Host functions get their var arguments copied in and written back after the handler.
void Executor::BuildArgs(const RoutineDecl& d, Node* call, size_t argStart, std::vector<Value>* args,
                         std::vector<std::unique_ptr<Place>>* places) {
  // kids before argStart are not arguments: a method call passes 1 to skip its object, and a
  // member without arguments passes kids.size(), which gives zero.
  size_t given = call->kids.size() - argStart;
  CheckArgCount(d, given);
  args->resize(d.params.size());
  places->resize(d.params.size());
  for (size_t i = 0; i < d.params.size(); ++i) {
    const ParamInfo& p = d.params[i];
    if (i >= given) {
      (*args)[i] = p.defaultValue;
      continue;
    }
    Node* a = call->kids[argStart + i].get();
    if (p.byRef) {
      (*places)[i] = MakePlace(a);
      (*args)[i] = ConvertTo(ReadPlace(*(*places)[i]), p.type);
    } else {
      (*args)[i] = ConvertTo(Eval(a), p.type);
    }
  }
}

// A var parameter names the caller's variable or element; only a property or a character of a
// string, which have no storage of their own, is copied in and written back at the end.
void Executor::BindArgs(Routine* r, Node* call, Frame* f, std::vector<std::unique_ptr<Place>>* copied) {
  const RoutineDecl& d = r->decl;
  size_t given = call->kids.size();
  CheckArgCount(d, given);
  // Must come before arguments are bound. The arguments themselves are evaluated while the display
  // still shows the caller's frames, so names in them refer to the caller's variables even when a
  // routine calls itself.
  f->slots.resize(static_cast<size_t>(r->frameSize));
  size_t np = d.params.size();
  for (size_t i = 0; i < np; ++i) {
    const ParamInfo& p = d.params[i];
    if (i >= given) {
      f->slots[i] = p.defaultValue;
      continue;
    }
    Node* a = call->kids[i].get();
    if (!p.byRef) {
      f->slots[i] = ConvertTo(Eval(a), p.type);
      continue;
    }
    // refs stays empty for routines called without var arguments, which keeps ordinary calls free
    // of that allocation. An entry that stays null sends RefOf back to the slot.
    if (f->refs.empty()) f->refs.resize(np);
    if ((f->refs[i] = MakeRef(a))) continue;
    if (copied->empty()) copied->resize(np);
    (*copied)[i] = MakePlace(a);
    f->slots[i] = ConvertTo(ReadPlace(*(*copied)[i]), p.type);
  }
  // Locals and the result start from the default of their declared type on each call, so nothing
  // carries over from an earlier one.
  for (size_t i = np; i < f->slots.size(); ++i) f->slots[i] = DefaultValue(r->slotTypes[i]);
}

// Binds the arguments, makes the new frame visible at the routine's level, runs the body and
// returns the result slot, or an empty Value for a procedure. The Flow from the body is dropped,
// so Exit ends this routine and not its caller.
Value Executor::CallRoutine(Routine* r, Node* call) {
  Frame f;
  std::vector<std::unique_ptr<Place>> copied;
  BindArgs(r, call, &f, &copied);
  CheckStack();
  size_t level = static_cast<size_t>(r->level);
  // Saving the single entry is enough for recursion: a routine at level 1 calling itself hides its
  // own older frame, and Restore brings that back on return or on an error. Without the restore,
  // the caller's variables would resolve to the slots of a frame that no longer exists.
  Frame* saved = display_[level];
  display_[level] = &f;
  ++depth_;
  struct Restore {
    Executor& e;
    size_t level;
    Frame* saved;
    ~Restore() {
      e.display_[level] = saved;
      --e.depth_;
    }
  } restore{*this, level, saved};
  Exec(r->body.get());
  // Copied var arguments are written back after the body has ended without an error, in parameter
  // order. If the body throws, this line is not reached and the property or character keeps its
  // value.
  for (size_t i = 0; i < copied.size(); ++i)
    if (copied[i]) WritePlace(*copied[i], f.slots[i]);
  return r->resultSlot >= 0 ? f.slots[static_cast<size_t>(r->resultSlot)] : Value();
}

// Calls a host handler and turns its C++ exceptions into script errors. A ScriptError passes
// unchanged, with its class and attached object intact. bad_alloc has to be caught ahead of
// std::exception, from which it derives, to get its own class name. An empty handler gives an
// empty Value.
Value Executor::InvokeHandler(const HostHandler& h, const std::string& upper, ScriptObject* inst,
                              std::vector<Value>& args) {
  Value result;
  HostCall hc{in_, inst, inst ? inst->Class() : nullptr, upper, args, result};
  if (!h) return result;
  try {
    h(hc);
  } catch (const ScriptError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ScriptError("Out of memory", "EOutOfMemory");
  } catch (const std::exception& e) {
    // Errors of host functions are script errors the script may catch.
    throw ScriptError(e.what());
  }
  return result;
}

Value Executor::CallHost(const HostFunction& f, ScriptObject* inst, Node* call, size_t argStart) {
  std::vector<Value> args;
  std::vector<std::unique_ptr<Place>> places;
  BuildArgs(f.decl, call, argStart, &args, &places);
  CheckStack();
  // Var arguments are written back once the handler has returned; if it throws, the caller's
  // variables are not written. A procedure's result is dropped, while a function's is converted to
  // the declared type.
  Value result = InvokeHandler(f.handler, f.decl.upper, inst, args);
  for (size_t i = 0; i < args.size(); ++i)
    if (places[i]) WritePlace(*places[i], args[i]);
  if (!f.decl.isFunction) return Value();
  return ConvertTo(result, f.decl.result);
}

// The common gate before an object is used: it refuses nil and freed objects with EAccessViolation
// and puts the member's name into the message. The returned pointer is not null.
ScriptObject* Executor::LiveObject(const Value& v, const std::string& member) {
  ScriptObject* o = v.AsObject();
  if (!o) throw ScriptError("Access violation: '" + member + "' of a nil object", "EAccessViolation");
  if (o->Freed()) throw ScriptError("Access violation: '" + member + "' of a freed object", "EAccessViolation");
  return o;
}

const PropertyInfo* Executor::DefaultProp(ScriptObject* obj) {
  const PropertyInfo* p = obj->Class()->DefaultProperty();
  if (!p) throw ScriptError("Class " + obj->Class()->name + " has no default property");
  return p;
}

Value Executor::CallMethod(const Value& objv, const std::string& name, Node* call, size_t argStart) {
  if (objv.Kind() == VKind::Class) {
    const ClassInfo* cls = objv.RawClass();
    const HostFunction* m = cls->FindMethod(name);
    // Create works on a class without a declared constructor too: the object is made first and the
    // constructor, if found along the ancestors, runs on it. The expression's value is the object,
    // whatever the constructor returned. If the constructor throws, the object stays in the
    // interpreter's list until the run ends.
    if (name == "CREATE") {
      ScriptObject* o = in_.NewObject(cls);
      if (m) CallHost(*m, o, call, argStart);
      return Value::Object(o);
    }
    if (!m) throw ScriptError("Unknown member '" + name + "' of class " + cls->name);
    // A method called on the class itself gets a null instance, and a null class with it, because
    // InvokeHandler derives the class from the instance.
    return CallHost(*m, nullptr, call, argStart);
  }
  ScriptObject* o = objv.AsObject();
  // Free of nil does nothing (try ... finally L.Free relies on it), nor a second Free.
  if (name == "FREE" && (!o || o->Freed())) return Value();
  o = LiveObject(objv, name);
  if (const HostFunction* m = o->Class()->FindMethod(name)) return CallHost(*m, o, call, argStart);
  // A property may be reached this way when the call has no arguments; a method of the same name
  // is found first here, unlike in GetMember.
  if (const PropertyInfo* p = o->Class()->FindProperty(name); p && p->index.empty() && argStart == call->kids.size())
    return GetProperty(o, *p, {});
  throw ScriptError("Unknown member '" + name + "' of class " + o->Class()->name);
}

Value Executor::GetMember(const Value& objv, const std::string& name, Node* at) {
  if (objv.IsObject()) {
    ScriptObject* o = objv.RawObject();
    // A property without index goes first. Nil, freed objects, class values and methods go on to
    // CallMethod, which holds the rules for Free and Create and raises the errors.
    if (o && !o->Freed())
      if (const PropertyInfo* p = o->Class()->FindProperty(name); p && p->index.empty()) return GetProperty(o, *p, {});
  }
  return CallMethod(objv, name, at, at->kids.size());
}

// Converts each index to its declared type before the getter sees it, and the getter's answer to
// the property's type. Taking args by value lets the conversion overwrite them without touching
// the caller's Place, which may still need them for a write.
Value Executor::GetProperty(ScriptObject* obj, const PropertyInfo& p, std::vector<Value> args) {
  if (args.size() != p.index.size()) throw ScriptError("Wrong number of indexes for property '" + p.name + "'");
  for (size_t i = 0; i < args.size(); ++i) args[i] = ConvertTo(args[i], p.index[i].type);
  Value r = InvokeHandler(p.getter, AnsiUpperCase(p.name), obj, args);
  return ConvertTo(r, p.type);
}

void Executor::SetProperty(ScriptObject* obj, const PropertyInfo& p, std::vector<Value> args, const Value& v) {
  if (!p.setter) throw ScriptError("Property '" + p.name + "' is read-only");
  if (args.size() != p.index.size()) throw ScriptError("Wrong number of indexes for property '" + p.name + "'");
  for (size_t i = 0; i < args.size(); ++i) args[i] = ConvertTo(args[i], p.index[i].type);
  // The value goes behind the indexes: Strings[2] := 'x' calls the setter with 2 and then 'x'.
  args.push_back(ConvertTo(v, p.type));
  InvokeHandler(p.setter, AnsiUpperCase(p.name), obj, args);
}

// ---------------------------------------------------------------- the interpreter

namespace {

// One unit serves as parent for the interpreters of the process. The handlers capture nothing and
// reach the calling interpreter through the HostCall, so no run's state is kept in it.
const Unit& StandardUnit() {
  // Built on first use and kept for the life of the process.
  static const Unit* unit = [] {
    InterpreterRoutines r;
    r.freeInstance = [](HostCall& c) { c.interp.FreeObject(c.instance); };
    r.freeAndNil = [](HostCall& c) {
      // Nil is accepted and nothing is freed. The write to args[0] reaches the script's variable
      // through the copy-back in CallHost when the parameter is declared var.
      if (ScriptObject* o = c.args[0].AsObject()) c.interp.FreeObject(o);
      c.args[0] = Value::Nil();
    };
    r.random = [](HostCall& c) {
      int64_t range = c.args[0].AsInt();
      auto& g = c.interp.Rng();
      if (range <= 0) {
        // Shifting a draw of at most 64 bits right by 11 leaves a value below 2 to the power 53,
        // so the quotient is at least 0 and below 1. A positive range takes the remainder instead:
        // a range of 10 gives 0 to 9.
        c.result = Value(static_cast<double>(g() >> 11) / 9007199254740992.0);
      } else {
        c.result = Value(static_cast<int64_t>(g() % static_cast<uint64_t>(range)));
      }
    };
    r.randomize = [](HostCall& c) { c.interp.Randomize(); };
    r.exceptionMessage = [](HostCall& c) { c.result = c.interp.CurrentExceptionMessage(); };
    r.exceptionClassName = [](HostCall& c) { c.result = c.interp.CurrentExceptionClass(); };
    return BuildStandardUnit(r).release();
  }();
  return *unit;
}

}  // namespace

Interpreter::Interpreter() : unit_(&StandardUnit()) { Randomize(); }

Interpreter::~Interpreter() { Clear(); }

void Interpreter::WipeText() { Wipe(text_); }

// Wipes the constants in routine bodies, in the main block and in the initial values of globals
// while the tree still exists, then deletes it. Doing nothing without a program makes it usable
// from Compile and Clear alike.
void Interpreter::DropProgram() {
  if (program_) {
    for (auto& r : program_->routines) WipeNode(r->body.get());
    WipeNode(program_->main.body.get());
    for (auto& init : program_->globalInits)
      if (init.second.IsString()) Wipe(init.second.MutableString());
  }
  program_.reset();
}

// The order follows the raw pointers: nodes and objects point to classes and host functions that
// the unit owns, so the program and the objects go before unit_.Clear. Global values, which may
// name objects, go before the objects. Class pointers handed out by AddClass are invalid
// afterwards.
void Interpreter::Clear() {
  WipeText();
  DropProgram();
  for (Value& v : globals_)
    if (v.IsString()) Wipe(v.MutableString());
  globals_.clear();
  FreeAllObjects();
  objects_.clear();
  unit_.Clear();
  hostVarTypes_.clear();
  hostVarInit_.clear();
  hostVarNames_.clear();
  registerError_.clear();
  errorMessage_.clear();
  errorPos_.clear();
}

// Replaces the source text alone. A program compiled earlier stays in place and Execute goes on
// running it until Compile is called.
void Interpreter::SetText(std::string_view text) {
  WipeText();
  text_.assign(text);
}

bool Interpreter::AddConst(const std::string& name, const std::string& typeName, const Value& value) {
  TypeRef t = unit_.FindType(typeName);
  if (!t) {
    registerError_ = "Unknown type '" + typeName + "' for constant " + name;
    return false;
  }
  Symbol s;
  s.kind = Symbol::Kind::Const;
  s.name = name;
  s.type = t;
  try {
    // Converted at registration, so a value that does not fit its type is reported here and not at
    // the script's first use. On failure the unit is left unchanged.
    s.value = ConvertTo(value, t);
  } catch (const ScriptError& e) {
    registerError_ = e.what();
    return false;
  }
  unit_.Put(AnsiUpperCase(name), std::move(s));
  return true;
}

bool Interpreter::AddType(const std::string& name, const std::string& typeName) {
  TypeRef t;
  // Variant gets a TypeInfo of its own under the new name, while other aliases take the TypeRef
  // that FindType returns.
  if (SameText(typeName, "Variant")) {
    t = MakeType(TypeKind::Variant, name);
  } else {
    t = unit_.FindType(typeName);
  }
  if (!t) {
    registerError_ = "Unknown type '" + typeName + "' for type " + name;
    return false;
  }
  Symbol s;
  s.kind = Symbol::Kind::Type;
  s.name = name;
  s.type = t;
  unit_.Put(AnsiUpperCase(name), std::move(s));
  return true;
}

// The slot number is the position in three vectors that grow together: types, initial values and
// names. The conversion can throw and comes before the first push, so a failed registration leaves
// the vectors the same length. Registering a name twice takes a second slot, and the name then
// leads to the newer one.
bool Interpreter::AddVariable(const std::string& name, const std::string& typeName, const Value& value) {
  TypeRef t = unit_.FindType(typeName);
  if (!t) {
    registerError_ = "Unknown type '" + typeName + "' for variable " + name;
    return false;
  }
  Symbol s;
  s.kind = Symbol::Kind::Var;
  s.name = name;
  s.type = t;
  s.index = static_cast<int>(hostVarTypes_.size());
  try {
    hostVarInit_.push_back(ConvertTo(value, t));
  } catch (const ScriptError& e) {
    registerError_ = e.what();
    return false;
  }
  hostVarTypes_.push_back(t);
  hostVarNames_.push_back(AnsiUpperCase(name));
  unit_.Put(AnsiUpperCase(name), std::move(s));
  return true;
}

ClassInfo* Interpreter::AddClass(const std::string& name, const std::string& ancestorName) {
  // The ancestor must already be registered, here or in the standard unit. The returned pointer is
  // owned by the unit and is what AddMethod and AddProperty expect.
  const ClassInfo* parent = FindClass(ancestorName);
  if (!parent) {
    registerError_ = "Unknown ancestor class '" + ancestorName + "' for " + name;
    return nullptr;
  }
  ClassInfo* c = unit_.NewClass(name, parent);
  Symbol s;
  s.kind = Symbol::Kind::Class;
  s.name = name;
  s.cls = c;
  unit_.Put(c->upper, std::move(s));
  return c;
}

bool Interpreter::AddMethod(ClassInfo* cls, std::string_view declaration, HostHandler handler) {
  if (!cls) {
    registerError_ = "No class for method";
    return false;
  }
  HostFunction f;
  if (!ParseDeclarationText(declaration, unit_, &f.decl, &registerError_)) return false;
  f.handler = std::move(handler);
  // The name is copied out first, because moving f into the map empties the declaration it comes
  // from. A second method of the same name in the class replaces the first.
  std::string up = f.decl.upper;
  cls->methods[up] = std::move(f);
  return true;
}

bool Interpreter::AddProperty(ClassInfo* cls, const std::string& name, const std::string& typeName, HostHandler getter,
                              HostHandler setter) {
  TypeRef t = unit_.FindType(typeName);
  if (!cls || !t) {
    registerError_ = "Unknown type '" + typeName + "' for property " + name;
    return false;
  }
  // index is left empty, so this registers plain properties. An empty setter makes the property
  // read-only.
  PropertyInfo p;
  p.name = name;
  p.type = t;
  p.getter = std::move(getter);
  p.setter = std::move(setter);
  cls->properties[AnsiUpperCase(name)] = std::move(p);
  return true;
}

bool Interpreter::AddFunction(std::string_view declaration, HostHandler handler) {
  auto f = std::make_shared<HostFunction>();
  if (!ParseDeclarationText(declaration, unit_, &f->decl, &registerError_)) return false;
  f->handler = std::move(handler);
  Symbol s;
  s.kind = Symbol::Kind::Func;
  s.name = f->decl.name;
  s.fn = std::move(f);
  // Copied before the call: Put takes the symbol by value, and moving s could empty s.fn before
  // its name had been read as the other argument.
  std::string up = s.fn->decl.upper;
  unit_.Put(up, std::move(s));
  return true;
}

// Replaces the compiled program. The old one is dropped first and a failed compilation drops its
// partial tree as well, so after a failure Execute reports that nothing is compiled. The
// interpreter's own limits are in force during compilation and the previous ones are put back. An
// error at row 3, column 14 is reported as position "3:14".
bool Interpreter::Compile() {
  errorMessage_.clear();
  errorPos_.clear();
  DropProgram();
  program_ = std::make_unique<Program>();
  CompileError err;
  const Limits* prev = SetCurrentLimits(&limits_);
  bool ok = CompileProgram(text_, unit_, hostVarTypes_, program_.get(), &err);
  SetCurrentLimits(prev);
  if (!ok) {
    errorMessage_ = err.message;
    errorPos_ = Pos(err.row, err.col);
    DropProgram();
  }
  return ok;
}

// Compiles against the same registered names into a local Program that is thrown away, so the
// loaded program and its error texts stay as they are. The message starts with the position, such
// as "2:5", and is written on failure when the pointer is not null.
bool Interpreter::CompilesAlone(std::string_view text, std::string* message) const {
  Program program;
  CompileError err;
  const Limits* prev = SetCurrentLimits(&limits_);
  const bool ok = CompileProgram(text, unit_, hostVarTypes_, &program, &err);
  SetCurrentLimits(prev);
  if (!ok && message) *message = Pos(err.row, err.col) + " " + err.message;
  return ok;
}

// Runs the compiled program once and reports the outcome in a RunResult; ok is set when the main
// block ended without an exception. Script errors give message, class and position, an abort sets
// aborted. The program is kept, so it can be executed again with fresh globals.
RunResult Interpreter::Execute() {
  RunResult res;
  if (!program_) {
    res.message = "The script is not compiled";
    return res;
  }
  if (running_) {
    res.message = "The interpreter is already running a script";
    return res;
  }
  // Objects of the previous run are deleted here, not when that run ended, so pointers to them
  // obtained through GetVariable are invalid from now on.
  FreeAllObjects();
  objects_.clear();
  Randomize();
  const Limits* prevLimits = SetCurrentLimits(&limits_);
  Frame globals;
  try {
    globals.slots.resize(static_cast<size_t>(program_->main.frameSize));
    for (size_t i = 0; i < globals.slots.size(); ++i)
      globals.slots[i] = i < hostVarInit_.size() ? hostVarInit_[i] : DefaultValue(program_->main.slotTypes[i]);
    for (auto& init : program_->globalInits) globals.slots[static_cast<size_t>(init.first)] = init.second;
  } catch (const ScriptError& e) {
    SetCurrentLimits(prevLimits);
    res.message = e.what();
    return res;
  }
  Executor ex(*this, *program_, &globals);
  running_ = &ex;
  // Runs on normal and exceptional exit, before ex and globals are destroyed, since locals die in
  // reverse order. The final values move to globals_ for GetVariable. Object state is released,
  // but the shells remain, so object values among the globals do not dangle after the run.
  struct Finish {
    Interpreter& in;
    Frame& globals;
    const Limits* prev;
    ~Finish() {
      in.running_ = nullptr;
      in.globals_ = std::move(globals.slots);
      in.FreeAllObjects();
      SetCurrentLimits(prev);
    }
  } finish{*this, globals, prevLimits};
  try {
    ex.Exec(program_->main.body.get());
    res.ok = true;
  } catch (const ScriptError& e) {
    res.message = e.what();
    res.errorClass = e.ClassName();
    res.position = e.row ? Pos(e.row, e.col) : std::string();
  } catch (const SilentAbort& a) {
    res.aborted = true;
    res.message = a.reason;
  } catch (const std::bad_alloc&) {
    res.message = "Out of memory";
    res.errorClass = "EOutOfMemory";
  }
  return res;
}

// Script globals are looked up before host variables, so a script variable of the same name hides
// the host's. After a run the final values are returned; before the first one a host variable
// answers with its registered value. With two host variables, a script variable in slot 2 has no
// value yet and gives false.
bool Interpreter::GetVariable(const std::string& name, Value* value) const {
  std::string up = AnsiUpperCase(name);
  int index = -1;
  if (program_) {
    auto it = program_->globalNames.find(up);
    if (it != program_->globalNames.end()) index = it->second;
  }
  if (index < 0) {
    const Symbol* s = unit_.FindLocal(up);
    if (!s || s->kind != Symbol::Kind::Var) return false;
    index = s->index;
  }
  if (static_cast<size_t>(index) < globals_.size()) {
    *value = globals_[static_cast<size_t>(index)];
    return true;
  }
  if (static_cast<size_t>(index) < hostVarInit_.size()) {
    *value = hostVarInit_[static_cast<size_t>(index)];
    return true;
  }
  return false;
}

// The object belongs to objects_ and keeps its address while the list grows. Freed objects still
// count towards the limit, because their shells stay in the list. The nearest class with a
// makeData creates the state, and that of more distant ancestors is not called.
ScriptObject* Interpreter::NewObject(const ClassInfo* cls) {
  if (objects_.size() >= kMaxObjectsPerRun) throw ScriptError("Too many objects (limit of the script run)", "EOutOfMemory");
  auto o = std::make_unique<ScriptObject>(cls, nextObjectId_++);
  for (const ClassInfo* c = cls; c; c = c->parent) {
    if (c->makeData) {
      o->SetData(c->makeData());
      break;
    }
  }
  objects_.push_back(std::move(o));
  return objects_.back().get();
}

// Releases the state and marks the object as freed; the shell stays, so LiveObject can still
// recognise a stale reference. Null is ignored, and releasing twice has no further effect.
void Interpreter::FreeObject(ScriptObject* obj) {
  if (obj) obj->Release();
}

void Interpreter::FreeAllObjects() {
  for (auto& o : objects_) o->Release();
}

const ClassInfo* Interpreter::FindClass(const std::string& name) const {
  const Symbol* s = unit_.Find(AnsiUpperCase(name));
  return s && s->kind == Symbol::Kind::Class ? s->cls : nullptr;
}

// Gives the message of the innermost running handler, or empty text when no script is running or
// no handler is active.
const std::string& Interpreter::CurrentExceptionMessage() const {
  static const std::string kEmpty;
  return running_ ? running_->ExceptionMessage() : kEmpty;
}

const std::string& Interpreter::CurrentExceptionClass() const {
  static const std::string kEmpty;
  return running_ ? running_->ExceptionClass() : kEmpty;
}

// Mixes two clocks with the object's address, so that interpreters seeded at the same clock
// reading still differ. Execute calls it for each run, which means a script's random numbers are
// not repeatable from run to run.
void Interpreter::Randomize() {
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 1;
  seed ^= reinterpret_cast<uintptr_t>(this);
  rng_.seed(seed);
}

}  // namespace ytk::pas

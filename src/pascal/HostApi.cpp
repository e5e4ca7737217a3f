// Class member lookup along the ancestors, and unit lookup through the parent units.
#include "pascal/HostApi.h"

#include "core/text/qText.h"

namespace ytk::pas {

// Resolves names for the compiler's and evaluator's lookups by walking parent links, from a class
// to its ancestors and from a unit to its parents. The nearest match wins, which is what lets a
// derived class or an inner unit shadow an outer name, and a miss is answered with nullptr. Keys
// are compared as given, so callers pass upper case; FindType does that conversion itself.
const HostFunction* ClassInfo::FindMethod(const std::string& upper) const {
  for (const ClassInfo* c = this; c; c = c->parent) {
    auto it = c->methods.find(upper);
    if (it != c->methods.end()) return &it->second;
  }
  return nullptr;
}

const PropertyInfo* ClassInfo::FindProperty(const std::string& upper) const {
  for (const ClassInfo* c = this; c; c = c->parent) {
    auto it = c->properties.find(upper);
    if (it != c->properties.end()) return &it->second;
  }
  return nullptr;
}

// The nearest class that names a default decides the name, but the lookup restarts at this class,
// so a derived property of that name wins.
const PropertyInfo* ClassInfo::DefaultProperty() const {
  for (const ClassInfo* c = this; c; c = c->parent)
    if (!c->defaultProperty.empty()) return FindProperty(c->defaultProperty);
  return nullptr;
}

const Symbol* Unit::FindLocal(const std::string& upper) const {
  auto it = symbols_.find(upper);
  return it == symbols_.end() ? nullptr : &it->second;
}

const Symbol* Unit::Find(const std::string& upper) const {
  for (const Unit* u = this; u; u = u->parent_)
    if (const Symbol* s = u->FindLocal(upper)) return s;
  return nullptr;
}

ClassInfo* Unit::NewClass(const std::string& name, const ClassInfo* parent) {
  auto c = std::make_unique<ClassInfo>();
  c->name = name;
  c->upper = AnsiUpperCase(name);
  c->parent = parent;
  // The heap object stays put when the vector grows. Put must still register a symbol before the
  // name can be found.
  classes_.push_back(std::move(c));
  return classes_.back().get();
}

TypeRef Unit::FindType(const std::string& name) const {
  const Symbol* s = Find(AnsiUpperCase(Trim(name)));
  if (!s) return nullptr;
  if (s->kind == Symbol::Kind::Type) return s->type;
  if (s->kind == Symbol::Kind::Class) {
    // Builds a new TypeInfo per call, so two lookups of one class differ as pointers but share
    // cls.
    auto t = std::make_shared<TypeInfo>();
    t->kind = TypeKind::Object;
    t->name = s->cls->name;
    t->cls = s->cls;
    return t;
  }
  return nullptr;
}

}  // namespace ytk::pas

/*
 * Answers questions about classes by walking from a class through its bases. Name lookups start at
 * the most derived class, so a field or operation declared again there hides the base's. Classes
 * are compared by address, so each needs a single ClassInfo object.
 */
#include "engine/reflect/ClassInfo.h"

#include <algorithm>

namespace eng {

bool ClassInfo::isA(const ClassInfo& other) const
{
    // The walk starts at the class itself, so a class is also its own kind.
    for (const ClassInfo* c = this; c; c = c->m_base)
        if (c == &other)
            return true;
    return false;
}

const FieldInfo* ClassInfo::findField(std::string_view name) const
{
    for (const ClassInfo* c = this; c; c = c->m_base)
        for (const auto& f : c->fields)
            if (f.name == name)
                return &f;
    return nullptr;
}

const OpInfo* ClassInfo::findOp(std::string_view name) const
{
    for (const ClassInfo* c = this; c; c = c->m_base)
        for (const auto& op : c->ops)
            if (op.name == name)
                return &op;
    return nullptr;
}

std::vector<const FieldInfo*> ClassInfo::allFields() const
{
    std::vector<const ClassInfo*> chain;
    for (const ClassInfo* c = this; c; c = c->m_base)
        chain.push_back(c);
    std::vector<const FieldInfo*> out;
    // Reversed so that base fields come first. A name declared at two levels appears twice, unlike
    // in findField().
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& f : (*it)->fields)
            out.push_back(&f);
    return out;
}

void Registry::add(const ClassInfo& info)
{
    // Adding the same object again does nothing; of two different ones with the same name, find()
    // returns the one added first.
    if (std::find(m_classes.begin(), m_classes.end(), &info) == m_classes.end())
        m_classes.push_back(&info);
}

const ClassInfo* Registry::find(std::string_view name) const
{
    for (const ClassInfo* c : m_classes)
        if (c->name() == name)
            return c;
    return nullptr;
}

std::vector<const ClassInfo*> Registry::all() const { return m_classes; }

Ref fieldRef(Object& o, std::string_view name)
{
    const FieldInfo* f = o.classInfo().findField(name);
    // An unknown name gives an empty Ref.
    return f ? f->get(o) : Ref{};
}

} // namespace eng

#pragma once
// The root of everything the registry can describe and a reference can point at: scene
// objects, components, assets and the app's screen states. Main thread only.
#include <string>

namespace eng {

class ClassInfo;

class Object {
public:
    virtual ~Object() = default;
    virtual const ClassInfo& classInfo() const = 0;

    // This object seen as an instance of `want`: itself when it is one; a scene object
    // answers with its first component of that class, a component with its scene object.
    virtual Object* as(const ClassInfo& want);

    // A human-readable name for diagnostics (a scene path for objects and components).
    virtual std::string displayName() const;

    static const ClassInfo& staticClass();
};

} // namespace eng

// Declares the registry hooks of a class; its .cpp defines staticClass() with a ClassBuilder.
#define MV_OBJECT(T)                                                                   \
public:                                                                                \
    static const ::eng::ClassInfo& staticClass();                                      \
    const ::eng::ClassInfo& classInfo() const override { return staticClass(); }       \
                                                                                       \
private:

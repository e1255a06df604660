/*
 * Builds the reflected descriptions of engine classes, tying outside names to C++ members,
 * accessors and methods, and hands them to a registry. Each staticClass() keeps its ClassInfo in a
 * function-local static, so it is built once, on the first call, and its address holds until the
 * program ends. Naming the parent calls the parent's staticClass() first, so a base is complete
 * before the class derived from it, whichever is asked for first. registerEngineTypes() then adds
 * the finished tables to the registry it is given.
 */
#include "engine/scene/EngineTypes.h"

#include "engine/media/Audio.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ar/ArComponents.h"
#include "engine/physics/Collider.h"
#include "engine/render/Shape.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Ui.h"

namespace eng {

const ClassInfo& SceneObject::staticClass()
{
    // Properties go through the object's accessors, so a write by name takes the same path as one
    // from code. "visible" has no setter because it also depends on the ancestors; a caller
    // changes "shown" instead, which like "SetActive" ends in setShown(). Angles are Vec3 too, so
    // eulerType() is passed to set them apart from positions and scales. "euler" is converted to a
    // quaternion and read back from it, so the angles may differ from those written: 360 and 0 are
    // the same rotation.
    static const ClassInfo info =
        ClassBuilder<SceneObject>("SceneObject", &Object::staticClass())
            .property<std::string>("name", [](const SceneObject& o) { return o.name(); }, [](SceneObject& o, const std::string& v) { o.setName(v); })
            .property<bool>("shown", [](const SceneObject& o) { return o.isShown(); }, [](SceneObject& o, const bool& v) { o.setShown(v); })
            .property<bool>("visible", [](const SceneObject& o) { return o.isVisible(); }, nullptr)
            .property<Vec3>("position", [](const SceneObject& o) { return o.position(); }, [](SceneObject& o, const Vec3& v) { o.setPosition(v); })
            .property<Vec3>("localPosition", [](const SceneObject& o) { return o.localPosition(); }, [](SceneObject& o, const Vec3& v) { o.setLocalPosition(v); })
            .property<Vec3>("localScale", [](const SceneObject& o) { return o.localScale(); }, [](SceneObject& o, const Vec3& v) { o.setLocalScale(v); })
            .property<Vec3>("euler", eulerType(), [](const SceneObject& o) { return o.rotation().toEuler(); }, [](SceneObject& o, const Vec3& v) { o.setRotation(Quat::euler(v)); })
            .property<Vec3>("localEuler", eulerType(), [](const SceneObject& o) { return o.localEuler(); }, [](SceneObject& o, const Vec3& v) { o.setLocalEuler(v); })
            .op("show", &SceneObject::show)
            .op("hide", &SceneObject::hide)
            .op("SetActive", &SceneObject::setShown)
            .build();
    return info;
}

const ClassInfo& Component::staticClass()
{
    // The setter is setEnabled() and not the bare flag, because that call ignores an equal value,
    // tells the scene about a change and runs activeChanged() on a visible object after launch.
    static const ClassInfo info =
        ClassBuilder<Component>("Component", &Object::staticClass())
            .property<bool>("enabled", [](const Component& c) { return c.enabled(); }, [](Component& c, const bool& v) { c.setEnabled(v); })
            .build();
    return info;
}

const ClassInfo& Behaviour::staticClass()
{
    // Adds no names but is needed as a link in the chain: Animator names it as parent and reaches
    // Component's "enabled" through it. Like Component, it is not marked creatable().
    static const ClassInfo info = ClassBuilder<Behaviour>("Behaviour", &Component::staticClass()).build();
    return info;
}

const ClassInfo& Camera::staticClass()
{
    // These names are bound straight to members with no setter, and the conversions read the
    // members at each call, so a new value counts from the next conversion. With viewportMin (0.5,
    // 0) and viewportMax (1, 1) on a screen 1000 pixels wide, the camera covers x from 500 to
    // 1000.
    static const ClassInfo info = ClassBuilder<Camera>("Camera", &Component::staticClass())
                                      .creatable()
                                      .field("isMain", &Camera::isMain)
                                      .field("orthographic", &Camera::orthographic)
                                      .field("fieldOfView", &Camera::fieldOfView)
                                      .field("orthographicSize", &Camera::orthographicSize)
                                      .field("nearClip", &Camera::nearClip)
                                      .field("farClip", &Camera::farClip)
                                      .field("depth", &Camera::depth)
                                      .field("viewportMin", &Camera::viewportMin)
                                      .field("viewportMax", &Camera::viewportMax)
                                      .field("background", &Camera::background)
                                      .build();
    return info;
}

const ClassInfo& Texture::staticClass()
{
    // The parent is Object, not Component, so a texture has no "enabled" property and no owning
    // scene object. Only its size can be reached by name.
    static const ClassInfo info = ClassBuilder<Texture>("Texture", &Object::staticClass())
                                      .state("width", &Texture::width)
                                      .state("height", &Texture::height)
                                      .build();
    return info;
}

const ClassInfo& Sprite::staticClass()
{
    // Like Texture, this stands outside the component tree. Components refer to a sprite by
    // pointer, as Shape does, so several can share one.
    static const ClassInfo info = ClassBuilder<Sprite>("Sprite", &Object::staticClass())
                                      .state("path", &Sprite::path)
                                      .state("width", &Sprite::width)
                                      .state("height", &Sprite::height)
                                      .build();
    return info;
}

const ClassInfo& Canvas::staticClass()
{
    // Sits directly under Component, so a canvas has neither "color" nor "raycastTarget"; those
    // come with Graphic.
    static const ClassInfo info = ClassBuilder<Canvas>("Canvas", &Component::staticClass())
                                      .creatable()
                                      .field("sortOrder", &Canvas::sortOrder)
                                      .field("referenceResolution", &Canvas::referenceResolution)
                                      .build();
    return info;
}

const ClassInfo& UIRect::staticClass()
{
    // The five layout values are separate plain members, so a change that spans several of them is
    // complete only after the last write.
    static const ClassInfo info = ClassBuilder<UIRect>("UIRect", &Component::staticClass())
                                      .creatable()
                                      .field("anchorMin", &UIRect::anchorMin)
                                      .field("anchorMax", &UIRect::anchorMax)
                                      .field("anchoredPosition", &UIRect::anchoredPosition)
                                      .field("sizeDelta", &UIRect::sizeDelta)
                                      .field("pivot", &UIRect::pivot)
                                      .build();
    return info;
}

const ClassInfo& Graphic::staticClass()
{
    // Holds what Image, Text and RawImage have in common. It is not marked creatable(), since it
    // serves as their base.
    static const ClassInfo info = ClassBuilder<Graphic>("Graphic", &Component::staticClass())
                                      .field("color", &Graphic::color)
                                      .field("raycastTarget", &Graphic::raycastTarget)
                                      .build();
    return info;
}

const ClassInfo& Image::staticClass()
{
    // "fill" is bound to fillAmount, while "filled" is a separate member, so the two are easily
    // confused. The outside names are independent of the C++ ones: renaming a member leaves data
    // that uses the string valid, but changing the string does not.
    static const ClassInfo info = ClassBuilder<Image>("Image", &Graphic::staticClass())
                                      .creatable()
                                      .field("sprite", &Image::sprite)
                                      .field("fill", &Image::fillAmount)
                                      .field("filled", &Image::filled)
                                      .field("preserveAspect", &Image::preserveAspect)
                                      .build();
    return info;
}

const ClassInfo& Text::staticClass()
{
    // The colour is not repeated here because it comes from Graphic.
    static const ClassInfo info = ClassBuilder<Text>("Text", &Graphic::staticClass())
                                      .creatable()
                                      .field("text", &Text::text)
                                      .field("fontSize", &Text::fontSize)
                                      .field("align", &Text::align)
                                      .build();
    return info;
}

const ClassInfo& RawImage::staticClass()
{
    // It has no names beyond those of its bases, yet needs its own entry: without one it would
    // carry Graphic's class info and could not be marked creatable() separately.
    static const ClassInfo info = ClassBuilder<RawImage>("RawImage", &Graphic::staticClass()).creatable().build();
    return info;
}

const ClassInfo& Selectable::staticClass()
{
    // Common base of Button and Scrollbar. "interactable" is independent of "enabled": writing it
    // does not go through setEnabled(), so no hook runs.
    static const ClassInfo info =
        ClassBuilder<Selectable>("Selectable", &Component::staticClass()).field("interactable", &Selectable::interactable).build();
    return info;
}

const ClassInfo& Button::staticClass()
{
    // "onClick" is a data member that can be filled in by name, whereas "click" is an operation
    // that calls the method.
    static const ClassInfo info = ClassBuilder<Button>("Button", &Selectable::staticClass())
                                      .creatable()
                                      .field("onClick", &Button::onClick)
                                      .op("click", &Button::click)
                                      .build();
    return info;
}

const ClassInfo& Scrollbar::staticClass()
{
    // "value" is read from the member but written through setValue(), while "size" is a plain
    // field. A rule about the value therefore belongs in setValue(), where writes by name pass
    // too.
    static const ClassInfo info = ClassBuilder<Scrollbar>("Scrollbar", &Selectable::staticClass())
                                      .creatable()
                                      .property<float>("value", [](const Scrollbar& s) { return s.value; }, [](Scrollbar& s, const float& v) { s.setValue(v); })
                                      .field("size", &Scrollbar::size)
                                      .field("direction", &Scrollbar::direction)
                                      .field("onDrag", &Scrollbar::onDrag)
                                      .field("onPointerUp", &Scrollbar::onPointerUp)
                                      .build();
    return info;
}

const ClassInfo& AudioClip::staticClass()
{
    // An Object like Sprite: an AudioSource refers to it through "clip", and it does not sit on a
    // scene object itself.
    static const ClassInfo info = ClassBuilder<AudioClip>("AudioClip", &Object::staticClass())
                                      .state("path", &AudioClip::path)
                                      .state("length", &AudioClip::length)
                                      .build();
    return info;
}

const ClassInfo& AudioSource::staticClass()
{
    // "playing" has no setter, so writing it cannot start a sound; "Play" and "Stop" do that, and
    // each read asks isPlaying() afresh. "volume" goes through setVolume(), whereas "clip" and
    // "loop" are plain members. The operation names are capitalised, unlike the methods they call.
    static const ClassInfo info = ClassBuilder<AudioSource>("AudioSource", &Component::staticClass())
                                      .creatable()
                                      .field("clip", &AudioSource::clip)
                                      .property<float>("volume", [](const AudioSource& s) { return s.volume; }, [](AudioSource& s, const float& v) { s.setVolume(v); })
                                      .field("loop", &AudioSource::loop)
                                      .property<bool>("playing", [](const AudioSource& s) { return s.isPlaying(); }, nullptr)
                                      .op("Play", &AudioSource::play)
                                      .op("Stop", &AudioSource::stop)
                                      .build();
    return info;
}

const ClassInfo& Animator::staticClass()
{
    // play() is not offered by name, so an outside start goes through SetTrigger(), which also
    // records and emits the trigger. Set "duration" before that: run() reads it once when the
    // motion starts, but progress() reads it at each call.
    static const ClassInfo info = ClassBuilder<Animator>("Animator", &Behaviour::staticClass())
                                      .creatable()
                                      .field("motion", &Animator::motion)
                                      .field("duration", &Animator::duration)
                                      .field("playOnShow", &Animator::playOnShow)
                                      .field("hideWhenDone", &Animator::hideWhenDone)
                                      .op("SetTrigger", &Animator::SetTrigger)
                                      .build();
    return info;
}

// The calls to staticClass() also build any table not yet in use. A new engine class needs an
// entry here, because having a ClassInfo does not by itself put it in the registry.
void registerEngineTypes(Registry& r)
{
    // The list holds pointers because references cannot be its elements. Bases stand before the
    // classes derived from them, for example Selectable before Button.
    for (const ClassInfo* c : {&SceneObject::staticClass(), &Component::staticClass(), &Behaviour::staticClass(), &Camera::staticClass(),
                               &Texture::staticClass(), &Sprite::staticClass(), &Canvas::staticClass(), &UIRect::staticClass(),
                               &Graphic::staticClass(), &Image::staticClass(), &Text::staticClass(), &RawImage::staticClass(),
                               &Selectable::staticClass(), &Button::staticClass(), &Scrollbar::staticClass(), &AudioClip::staticClass(),
                               &AudioSource::staticClass(), &Animator::staticClass(), &VideoPlayer::staticClass(),
                               &Collider::staticClass(), &BoxCollider::staticClass(), &SphereCollider::staticClass()})
        r.add(*c);
    r.add(Shape::staticClass());
    // The AR types go into the same registry through a function of their own, so they are added
    // there and not in the list above.
    registerArTypes(r);
}

} // namespace eng

/*
 * Checks a loaded scene against the element tables that the screens and behaviours declare, so
 * that a missing element is reported as text before any code indexes it. The tables are first
 * joined into one list; each slot in it is then probed in the view it belongs to. The walk ends at
 * the first unmet need, so a scene with several gaps reports them one at a time.
 */
#include "app/SceneRules.h"

#include "app/core/GameManager.h"
#include "app/online/Abstract_Upload.h"
#include "app/photo/Abstract_Photo.h"
#include "app/scan/Abstract_Scan.h"
#include "app/scan/DynamicImageLibrary.h"
#include "app/screens/Abstract_Main.h"
#include "app/screens/Abstract_Splash.h"
#include "app/screens/Abstract_Terms.h"

#include <fmt/format.h>

namespace {

// The enumerator's value is the index, with no range check: the names must stand in ViewArray's
// order, and a new enumerator needs its name here.
const char* arrayName(ViewArray a)
{
    static const char* const kNames[] = {"obj", "img", "btn", "text", "scrollView", "sprite", "rawImg", "vp"};
    return kNames[static_cast<std::size_t>(a)];
}

// How many elements the array holds, and whether element i is set.
template <class T>
std::pair<std::size_t, bool> probe(const std::vector<T*>& v, std::size_t i)
{
    // The size test comes first, so v[i] is never read out of range. In an array of 7, index 7 and
    // a null element 3 both give {7, false}; the caller tells them apart by comparing the index
    // with the count.
    return {v.size(), i < v.size() && v[i] != nullptr};
}

std::pair<std::size_t, bool> probe(const UITemplate& view, ViewSlot s)
{
    switch (s.array) {
    case ViewArray::obj: return probe(view.obj, s.index);
    case ViewArray::img: return probe(view.img, s.index);
    case ViewArray::btn: return probe(view.btn, s.index);
    case ViewArray::text: return probe(view.text, s.index);
    case ViewArray::scrollView: return probe(view.scrollView, s.index);
    case ViewArray::sprite: return probe(view.sprite, s.index);
    case ViewArray::rawImg: return probe(view.rawImg, s.index);
    case ViewArray::vp: return probe(view.vp, s.index);
    }
    // A value with no case above counts as an empty array, so the need fails instead of passing
    // unnoticed.
    return {0, false};
}

} // namespace

std::vector<ViewNeeds> AppViewNeeds()
{
    std::vector<ViewNeeds> all;
    // The order here decides which user is named when several needs fail. A user left out of this
    // list is not checked at all.
    for (std::span<const ViewNeeds> user :
         {States::Abstract_Splash::viewNeeds(), States::Abstract_Terms::viewNeeds(), States::Abstract_Main::viewNeeds(),
          GameManager::viewNeeds(), States::Abstract_Photo::viewNeeds(), States::Abstract_Scan::viewNeeds(),
          DynamicImageLibrary::viewNeeds(), States::Abstract_Upload::viewNeeds()})
        all.insert(all.end(), user.begin(), user.end());
    return all;
}

std::string CheckViewNeeds(const UIManager& views, std::span<const ViewNeeds> needs, const std::string& file)
{
    for (const ViewNeeds& n : needs) {
        // n.view is a pointer to a UIManager member, so one table type can refer to whichever view
        // it needs.
        const UITemplate* view = views.*n.view;
        if (!view) // only views the loader does not require can be missing
            return fmt::format("{}: {}: UIManager: a view that {} indexes is not set", file, views.object().path(), n.user);
        for (const ViewSlot& s : n.slots) {
            const auto [count, set] = probe(*view, s);
            if (set)
                continue;
            const std::string where = fmt::format("{}: {}: UITemplate.{}[{}]: required by {}", file, view->object().path(),
                                                  arrayName(s.array), s.index, n.user);
            // In an array of 7, a null at index 3 reads "the element is not set", while index 7
            // reads "the view has 7".
            if (s.index < count)
                return where + ", the element is not set";
            return fmt::format("{}, the view has {}", where, count);
        }
    }
    return {};
}

std::string CheckSceneRules(const UIManager& views, const std::string& file) { return CheckViewNeeds(views, AppViewNeeds(), file); }

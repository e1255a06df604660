/*
 * Makes one hidden content copy per prefab at the start, then decides each frame which marker's
 * copy, camera and pop-up are up. Newly found images enter through OnTrackedImagesChanged, which
 * lists each name once and has SetVideo tie the marker's camera to its copy. onUpdate takes
 * heldPath while the current marker is tracked and searchPath otherwise, which picks up a tracked
 * marker, runs the loss timer or brings back the prompt. Copies, cameras and images are matched by
 * the image's reference name, so a prefab must bear the name of its marker.
 */
#include "app/scan/DynamicImageLibrary.h"

#include "app/core/GameManager.h"
#include "app/scan/UIVideoCtrl_b.h"
#include "engine/scene/Scene.h"

#include <fmt/format.h>
#include <string_view>

namespace {

const char* stateName(eng::TrackingState s)
{
    switch (s) {
    case eng::TrackingState::Tracking: return "Tracking";
    case eng::TrackingState::Limited: return "Limited";
    case eng::TrackingState::None: break;
    }
    return "None";
}

// Limited counts as not tracked, just like None, so a marker the framework still half sees already
// runs the loss timer. Null and destroyed images are refused here, which lets callers use the
// entry without further checks.
bool tracking(const eng::ArTrackedImage* i) { return i && !i->destroyed() && i->trackingState == eng::TrackingState::Tracking; }

// The player sits on the marker camera's second child, the same object on which SetVideo looks for
// the video control. Gives null when the camera, the child or the player is absent.
eng::VideoPlayer* markerVideo(eng::SceneObject* markerCamera)
{
    eng::SceneObject* holder = markerCamera ? markerCamera->child(1) : nullptr;
    return holder ? holder->get<eng::VideoPlayer>() : nullptr;
}

// Both overloads skip null, so callers pass the result of a view or map lookup straight in.
void show(eng::SceneObject* o, bool shown)
{
    if (o)
        o->setShown(shown);
}

void show(eng::Image* i, bool shown)
{
    if (i)
        i->object().setShown(shown);
}

} // namespace

// The position doubles as the index into markerCameras and m_MarkerLessPop, so the order of the
// names must match those lists: "Marker03" gives 2. The match is exact, and any other name gives
// -1, which callers must test before indexing.
int DynamicImageLibrary::GetIndex(const std::string& name)
{
    static const char* kNames[] = {"Marker01", "Marker02", "Marker03", "Marker04", "Marker05", "Marker06", "Marker07", "Marker08", "Marker09"};
    for (int i = 0; i < 9; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

namespace {

namespace V = ScanView;
// Every element of the scan view that the tracker indexes.
constexpr ViewSlot kScanSlots[] = {V::Prompt,      V::MarkerPanel, V::PromptLook1, V::PromptLook2,
                                   V::PlayingLook, V::SoundLook,   V::PausedLook,  V::MutedLook};
constexpr ViewNeeds kNeeds[] = {{"DynamicImageLibrary", &UIManager::arScanUI, kScanSlots}};

} // namespace

std::span<const ViewNeeds> DynamicImageLibrary::viewNeeds() { return kNeeds; }

// Looks the view up on every call and keeps no pointer to it. Any new slot used with this or
// scanImg belongs in kScanSlots too, or the check at load does not cover it.
eng::SceneObject* DynamicImageLibrary::scanObj(ObjIndex i) const { return At(gameManager->uiManager->arScanUI, i); }

eng::Image* DynamicImageLibrary::scanImg(ImgIndex i) const { return At(gameManager->uiManager->arScanUI, i); }

void DynamicImageLibrary::onStart()
{
    m_TrackedImageManager->referenceLibrary = m_TrackedImageManager->createRuntimeLibrary(*m_ImageLibrary);
    // One moving image is enough, since there is a single current marker at a time.
    m_TrackedImageManager->maxMovingImages = 1;
    m_TrackedImageManager->setEnabled(true);
    for (eng::SceneObject* t : onPlacePrefabs) {
        if (!t)
            continue;
        eng::SceneObject& copy = t->instantiate({0, 0, 0}, eng::Quat::identity());
        copy.setName(t->name());
        // The key is the prefab's name, later looked up with the image's reference name. Of two
        // prefabs with the same name the later copy takes the entry; the earlier one is already
        // hidden and stays so, because nothing reaches it any more.
        m_PrefabDictionary[t->name()] = &copy;
        copy.hide();
    }
}

// Forgets the current marker first, so that the next update has to search and pick one up even if
// the last one is still in view. The list of found images is kept from earlier showings; the name
// check in OnTrackedImagesChanged keeps the images handed in below from being listed twice.
void DynamicImageLibrary::onShown()
{
    currTrackedImageName.clear();
    unmuteAllMarkerVideos();
    if (m_TrackedImageManager) {
        m_subscription = m_TrackedImageManager->subscribe([this](const eng::ArTrackedImagesChanged& e) { OnTrackedImagesChanged(e); });
        // The framework tells of an image once, when it is first found; one found while the
        // scan was closed (the camera still films on the menu) was told to nobody and could
        // never be picked up. It is taken in now as if just found.
        eng::ArTrackedImagesChanged found;
        for (eng::ArTrackedImage* image : m_TrackedImageManager->trackables())
            if (!image->destroyed())
                found.added.push_back(image);
        if (!found.added.empty())
            OnTrackedImagesChanged(found);
    }
    scene().log().write("Library Enable");
}

// Puts the scan view back to its opening look, with the prompt up and the panel, copies, cameras
// and pop-ups hidden, so the next showing starts from there. The content maps and the image list
// stay filled.
void DynamicImageLibrary::onHidden()
{
    popupHide();
    hideAllCopies();
    hideRecordedCameras();
    currTrackedImageName.clear();
    show(scanObj(ScanView::Prompt), true);
    show(scanObj(ScanView::MarkerPanel), false);
    for (ImgIndex i : {ScanView::PromptLook1, ScanView::PromptLook2, ScanView::PlayingLook, ScanView::SoundLook})
        show(scanImg(i), true);
    show(scanImg(ScanView::PausedLook), false);
    if (m_TrackedImageManager && m_subscription)
        m_TrackedImageManager->unsubscribe(m_subscription);
    // Zero stands for no subscription; clearing it keeps a second hide from unsubscribing with a
    // used id.
    m_subscription = 0;
    scene().log().write("Library Disable");
}

// Reads just the added images: position and tracking state are polled from the listed entries each
// frame, so updates need no handling here. A name already listed is skipped. A name without a copy
// is still listed, and so can be picked up, but gets no camera.
void DynamicImageLibrary::OnTrackedImagesChanged(const eng::ArTrackedImagesChanged& eventArgs)
{
    for (eng::ArTrackedImage* image : eventArgs.added) {
        const std::string& name = image->referenceName;
        bool known = false;
        for (eng::ArTrackedImage* listed : m_TrackedImageList)
            known = known || listed->referenceName == name;
        if (known)
            continue;
        if (prevContainer.empty())
            prevContainer = name;
        currContainer = name;
        m_TrackedImageList.push_back(image);
        if (auto it = m_PrefabDictionary.find(name); it != m_PrefabDictionary.end())
            SetVideo(name, it->second);
    }
}

// Gives the marker's video control the raw image inside its content copy and records the camera
// for the name. It has to run before the camera is first shown, because the control plays nothing
// while its surface is unset. Indices 0 to 7 are accepted, so Marker09, index 8, gets no camera
// entry and goes through ticketHandOver instead.
void DynamicImageLibrary::SetVideo(const std::string& _name, eng::SceneObject* _object)
{
    const int k = GetIndex(_name);
    if (k < 0 || k > 7 || static_cast<std::size_t>(k) >= gameManager->markerCameras.size())
        return;
    eng::SceneObject* camera = gameManager->markerCameras[static_cast<std::size_t>(k)];
    eng::SceneObject* holder = camera ? camera->child(1) : nullptr;
    UIVideoCtrl_b* control = holder ? holder->get<UIVideoCtrl_b>() : nullptr;
    eng::SceneObject* surface = _object;
    // Walks down the copy by child position: first, first, first, then third child. A prefab whose
    // hierarchy is rearranged no longer yields its surface.
    for (std::size_t step : {0, 0, 0, 2})
        surface = surface ? surface->child(step) : nullptr;
    if (control)
        control->m_RawImage = surface ? surface->get<eng::RawImage>() : nullptr;
    m_CameraDictionary[_name] = camera;
}

void DynamicImageLibrary::onUpdate()
{
    if (logText.size() >= 3) {
        // Set every frame, but written only when it differs: a frame builds no strings.
        auto show = [](eng::Text* t, std::string_view label, std::string_view value) {
            if (!t)
                return;
            const std::string& now = t->text;
            // Compares label and value in place rather than joining them. With "PrevContainer = "
            // (16 characters) and "Marker02" (8) the text must be 24 long before its two parts are
            // compared; testing the size first also keeps both compares within the string.
            if (now.size() == label.size() + value.size() && now.compare(0, label.size(), label) == 0 && now.compare(label.size(), value.size(), value) == 0)
                return;
            t->text.assign(label);
            t->text.append(value);
        };
        show(logText[0], "PrevContainer = ", prevContainer);
        show(logText[1], "CurrContainer = ", currContainer);
        show(logText[2], "activePrefabCount = ", std::to_string(activePrefabCount));
    }
    // Both tests are needed: onHidden clears the name but leaves currentTrackedImage set, so the
    // pointer alone would resume the old marker without a pick-up.
    if (!currTrackedImageName.empty() && tracking(currentTrackedImage))
        heldPath();
    else
        searchPath();
}

// Runs every frame while the current marker is tracked: clears the lost state and the timer and
// moves the copy onto the marker. After a loss it is also the way back, since showing the hidden
// camera again starts its video over.
void DynamicImageLibrary::heldPath()
{
    popupHide();
    isMarkerLost = false;
    const std::string n = currentTrackedImage->referenceName;
    if (auto it = m_PrefabDictionary.find(n); it != m_PrefabDictionary.end())
        prefabDic = it->second;
    if (!prefabDic)
        return;
    timer = 0;
    currContainer = n;
    // A change of marker hides everything once, the new marker's camera included, and the lines
    // below show it again in the same frame. With prevContainer "Marker01" and n "Marker02" this
    // runs on the first held frame; prevContainer then equals n and later frames skip it.
    if (!prevContainer.empty() && prevContainer != n) {
        hideAllCopies();
        for (eng::SceneObject* cam : gameManager->markerCameras)
            show(cam, false);
        prevContainer = n;
    }
    prefabDic->show();
    show(scanObj(ScanView::Prompt), false);
    show(scanObj(ScanView::MarkerPanel), true);
    prefabDic->setPosition(currentTrackedImage->object().position());
    prefabDic->setRotation(currentTrackedImage->object().rotation());
    if (auto it = m_CameraDictionary.find(n); it != m_CameraDictionary.end())
        show(it->second, true);
    for (auto& [name, copy] : m_PrefabDictionary) {
        if (name == currContainer)
            continue;
        copy->hide();
        if (auto it = m_CameraDictionary.find(name); it != m_CameraDictionary.end())
            show(it->second, false);
    }
}

// Has three outcomes, tried in order: pick up the first tracked image in the order they were
// found, show the prompt if no marker has been picked up since the scan opened, or treat the
// current marker as slipping away. A newly tracked marker therefore wins at once, without waiting
// for the old one's grace to end.
void DynamicImageLibrary::searchPath()
{
    for (std::size_t i = 0; i < m_TrackedImageList.size(); ++i) {
        eng::ArTrackedImage* entry = m_TrackedImageList[i];
        if (!tracking(entry))
            continue;
        // Pick-up.
        show(scanObj(ScanView::Prompt), false);
        show(scanObj(ScanView::MarkerPanel), true);
        // With the image and the name both set, the next update goes to heldPath for as long as
        // the image stays tracked.
        currentTrackedImage = entry;
        scene().log().write(fmt::format("{} : {} - {}", i, entry->referenceName, stateName(entry->trackingState)));
        r_name = entry->referenceName;
        currTrackedImageName = entry->referenceName;
        if (r_name == "Marker09") {
            popupHide();
            ticketHandOver();
        } else {
            show(scanObj(ScanView::Prompt), false);
            show(scanObj(ScanView::MarkerPanel), true);
            if (auto it = m_PrefabDictionary.find(r_name); it != m_PrefabDictionary.end()) {
                eng::SceneObject* copy = it->second;
                copy->show();
                copy->setPosition(entry->object().position());
                copy->setRotation(entry->object().rotation());
                for (auto& [name, other] : m_PrefabDictionary) {
                    if (name == r_name)
                        continue;
                    other->hide();
                    if (auto cam = m_CameraDictionary.find(name); cam != m_CameraDictionary.end())
                        show(cam->second, false);
                }
                if (auto cam = m_CameraDictionary.find(r_name); cam != m_CameraDictionary.end())
                    show(cam->second, true);
            }
            popupHide();
        }
        show(scanObj(ScanView::Prompt), false);
        return;
    }
    if (currTrackedImageName.empty()) {
        show(scanObj(ScanView::Prompt), true);
        hideAllCopies();
        hideRecordedCameras();
        return;
    }
    // The grace bridges short dropouts, during which the content stays up where it was. At 0.04 s
    // a frame the timer reads 0.04, 0.08 and 0.12, so the marker is lost on the third frame. Once
    // isMarkerLost is set the timer is skipped until heldPath clears the flag.
    if (!isMarkerLost) {
        timer += static_cast<float>(scene().deltaTime());
        if (timer < kLossSeconds)
            return;
        isMarkerLost = true;
        timer = 0;
    }
    // Lost: on the frame the grace ends and on every later one while it stays lost.
    popupHide();
    hideAllCopies();
    const int k = currentTrackedImage ? GetIndex(currentTrackedImage->referenceName) : -1;
    if (k >= 0 && static_cast<std::size_t>(k) < m_MarkerLessPop.size()) {
        unmuteAllMarkerVideos();
        show(scanImg(ScanView::SoundLook), true);
        show(scanImg(ScanView::MutedLook), false);
        // Remembers the lost marker, so that heldPath sees a change when a different one turns up
        // and no change when this one returns.
        prevContainer = currentTrackedImage->referenceName;
        show(m_MarkerLessPop[static_cast<std::size_t>(k)], true);
        show(scanImg(ScanView::PlayingLook), true);
        show(scanImg(ScanView::PausedLook), false);
    }
    show(scanObj(ScanView::Prompt), false);
    // Lost also means its camera is hidden, so that finding the marker again shows the camera
    // and starts its video over.
    hideAllCopies();
    hideRecordedCameras();
}

void DynamicImageLibrary::popupHide()
{
    for (eng::SceneObject* p : m_MarkerLessPop)
        if (p && p->isShown())
            p->hide();
}

void DynamicImageLibrary::hideAllCopies()
{
    for (auto& [name, copy] : m_PrefabDictionary)
        copy->hide();
}

void DynamicImageLibrary::hideRecordedCameras()
{
    for (auto& [name, cam] : m_CameraDictionary)
        show(cam, false);
}

void DynamicImageLibrary::unmuteAllMarkerVideos()
{
    for (eng::SceneObject* cam : gameManager->markerCameras)
        if (eng::VideoPlayer* v = markerVideo(cam))
            v->setDirectAudioMute(0, false);
}

// Shows the ticket video, if there is one, and the ticket view before hiding the tracker's own
// object. The hide comes last because it ends the scan: onUpdate no longer runs until the object
// is shown again.
void DynamicImageLibrary::ticketHandOver()
{
    if (gameManager->tiketVideo)
        gameManager->tiketVideo->object().show();
    gameManager->uiManager->tiketUI->Show();
    object().hide();
}

// Built on the first call and shared afterwards. The string names are the keys these members are
// registered under, so renaming a member in C++ leaves its key as it is unless the string is
// changed too.
const eng::ClassInfo& DynamicImageLibrary::staticClass()
{
    static const eng::ClassInfo info = eng::ClassBuilder<DynamicImageLibrary>("DynamicImageLibrary", &eng::Behaviour::staticClass())
                                           .creatable()
                                           .field("m_ImageLibrary", &DynamicImageLibrary::m_ImageLibrary, true)
                                           .field("m_TrackedImageManager", &DynamicImageLibrary::m_TrackedImageManager, true)
                                           .field("gameManager", &DynamicImageLibrary::gameManager, true)
                                           .field("onPlacePrefabs", &DynamicImageLibrary::onPlacePrefabs)
                                           .field("m_MarkerLessPop", &DynamicImageLibrary::m_MarkerLessPop)
                                           .field("logText", &DynamicImageLibrary::logText)
                                           .state("m_PrefabDictionary", &DynamicImageLibrary::m_PrefabDictionary)
                                           .state("m_TrackedImageList", &DynamicImageLibrary::m_TrackedImageList)
                                           .state("m_CameraDictionary", &DynamicImageLibrary::m_CameraDictionary)
                                           .state("currTrackedImageName", &DynamicImageLibrary::currTrackedImageName)
                                           .state("currentTrackedImage", &DynamicImageLibrary::currentTrackedImage)
                                           .state("r_name", &DynamicImageLibrary::r_name)
                                           .state("prefabDic", &DynamicImageLibrary::prefabDic)
                                           .state("prevContainer", &DynamicImageLibrary::prevContainer)
                                           .state("currContainer", &DynamicImageLibrary::currContainer)
                                           .state("timer", &DynamicImageLibrary::timer)
                                           .state("isMarkerLost", &DynamicImageLibrary::isMarkerLost)
                                           .state("activePrefabCount", &DynamicImageLibrary::activePrefabCount)
                                           .op("SetVideo", &DynamicImageLibrary::SetVideo)
                                           .build();
    return info;
}

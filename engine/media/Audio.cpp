/*
 * Tracks whether a source is playing from the scene clock alone and passes plays and stops first
 * to the optional output, then to the listeners, so isPlaying() needs no sound backend.
 */
#include "engine/media/Audio.h"

#include "engine/scene/Scene.h"

namespace eng {

void AudioSource::notify(AudioEvent e, const AudioClip* c)
{
    for (const auto& l : m_listeners)
        l(e, c);
}

void AudioSource::play()
{
    if (!clip)
        return;
    m_playing = true;
    m_startedAt = scene().time();
    if (AudioOutput* out = scene().services().audio)
        out->play(*this, *clip, false);
    notify(AudioEvent::Play, clip);
}

void AudioSource::playOneShot(AudioClip* c)
{
    if (!c)
        return;
    if (AudioOutput* out = scene().services().audio)
        out->play(*this, *c, true);
    notify(AudioEvent::OneShot, c);
}

void AudioSource::stop()
{
    m_playing = false;
    if (AudioOutput* out = scene().services().audio)
        out->stop(*this);
    notify(AudioEvent::Stop, clip);
}

bool AudioSource::isPlaying() const
{
    // A 2 s clip started at scene time 10 counts as playing until 12; after that m_playing stays
    // set, but the elapsed time makes this false.
    return m_playing && clip && (loop || scene().time() - m_startedAt < clip->length);
}

void AudioSource::setVolume(float v)
{
    volume = v;
    if (AudioOutput* out = scene().services().audio)
        out->setVolume(*this, v);
}

} // namespace eng

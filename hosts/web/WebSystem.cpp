/*
 * Emits each request as an effect before acting; quitting only raises a flag.
 */
#include "hosts/web/WebSystem.h"

#include "hosts/web/WebBridge.h"

namespace web {

void WebSystem::openUrl(const std::string& url)
{
    m_effects.emit("open " + url);
    openTab(url);
}

void WebSystem::quit()
{
    m_effects.emit("quit");
    m_quit = true;
}

} // namespace web

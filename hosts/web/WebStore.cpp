#include "hosts/web/WebStore.h"

#include "hosts/web/WebBridge.h"

namespace web {

WebStore::WebStore(std::string folder, eng::Log& log) : m_folder(std::move(folder)), m_file(m_folder + "/store.txt", log)
{
    // A mended store and its damaged original are kept at once.
    persistData(m_folder);
}

void WebStore::setInt(std::string_view key, int value)
{
    m_file.setInt(key, value);
    persistData(m_folder);
}

void WebStore::clear()
{
    m_file.clear();
    persistData(m_folder);
}

} // namespace web

/*
 * Fetches addresses over HTTP on a worker thread and hands the answers back to the thread that
 * asked. get() files the completion under a fresh id and queues the address; run() moves the queue
 * into its own list, drives the transfers and puts each outcome in m_finished; update() matches
 * ids to completions and runs them. The mutex guards the queue, the outcomes, the count of
 * unfinished requests and the two flags, while the transfers themselves belong to the worker
 * alone. The worker can be asleep on the condition variable or inside curl_multi_poll, so news for
 * it is signalled in both ways, after the shared state has changed.
 */
#include "platform/curl/CurlHttpClient.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <dlfcn.h>

#include <cctype>
#include <memory>
#include <optional>

namespace eng::curl {

namespace {

// libcurl's calls, from the library opened at run time (by its soname, from the system's
// library folders, as the dynamic linker would have found it).
struct Api {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_free) free = nullptr;
    std::string error; // why there is none
};

constexpr const char* kLibrary = "libcurl.so.4";

// Opened once per process (and curl_global_init, which is not thread-safe, called once with
// it), never closed; null with the reason when libcurl cannot be opened.
const Api* api(std::string& error)
{
    // The language runs this initialiser once, and a second thread arriving meanwhile waits for
    // it. A failure is therefore remembered too: later calls return the same reason without trying
    // again.
    static const Api a = [] {
        Api r;
        // RTLD_NOW makes a library with unresolved symbols fail here, where the reason can be
        // reported, instead of at some later call.
        void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            r.error = std::string("the HTTP library cannot be loaded: ") + (why ? why : kLibrary);
            return r;
        }
        bool all = true;
        // The pointer type comes from the field itself, so a field and its name must be paired
        // correctly below. One missing symbol leaves `all` false for good, and then nothing is
        // called through the table, not even global_init.
        auto bind = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
            all = all && f;
        };
        bind(r.global_init, "curl_global_init");
        bind(r.easy_init, "curl_easy_init");
        bind(r.easy_cleanup, "curl_easy_cleanup");
        bind(r.easy_setopt, "curl_easy_setopt");
        bind(r.easy_getinfo, "curl_easy_getinfo");
        bind(r.easy_strerror, "curl_easy_strerror");
        bind(r.multi_init, "curl_multi_init");
        bind(r.multi_cleanup, "curl_multi_cleanup");
        bind(r.multi_add_handle, "curl_multi_add_handle");
        bind(r.multi_remove_handle, "curl_multi_remove_handle");
        bind(r.multi_perform, "curl_multi_perform");
        bind(r.multi_info_read, "curl_multi_info_read");
        bind(r.multi_poll, "curl_multi_poll");
        bind(r.multi_wakeup, "curl_multi_wakeup");
        bind(r.url, "curl_url");
        bind(r.url_set, "curl_url_set");
        bind(r.url_get, "curl_url_get");
        bind(r.url_cleanup, "curl_url_cleanup");
        bind(r.free, "curl_free");
        if (!all)
            r.error = std::string("the HTTP library cannot be loaded: ") + kLibrary + " lacks a call this program uses (too old?)";
        else if (r.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            r.error = "the HTTP library cannot be started (curl_global_init failed)";
        return r;
    }();
    if (!a.error.empty()) {
        error = a.error;
        return nullptr;
    }
    return &a;
}

// Names the protocol for the status line of an answer outside 2xx. The default also takes in 0,
// which libcurl gives when the version is not known.
std::string_view versionText(long v)
{
    switch (v) {
    case CURL_HTTP_VERSION_1_0: return "HTTP/1.0";
    case CURL_HTTP_VERSION_2_0: return "HTTP/2";
    case CURL_HTTP_VERSION_3: return "HTTP/3";
    default: return "HTTP/1.1";
    }
}

// The parts of an address that say which server answers it.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// Splits an address with libcurl's own parser, so that the comparison sees the same host and port
// the transfer would use. Nothing is returned when the address does not parse.
std::optional<Origin> originOf(const Api& curl, const std::string& url)
{
    CURLU* u = curl.url();
    if (!u)
        return std::nullopt;
    std::optional<Origin> out;
    if (curl.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        auto part = [&](CURLUPart which, unsigned flags) {
            char* text = nullptr;
            std::string value;
            if (curl.url_get(u, which, &text, flags) == CURLUE_OK && text)
                value = text;
            // Text from curl_url_get belongs to the caller and must go back through curl_free,
            // which accepts null, so the failed case needs no branch.
            curl.free(text);
            return value;
        };
        Origin o{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0), part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
        // Host names do not depend on case, but the comparison of Origin does.
        for (char& c : o.host)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        out = o;
    }
    curl.url_cleanup(u);
    return out;
}

} // namespace

// One request from its start to its outcome, across its redirects. It owns the easy handle, and
// libcurl holds its address for write(), so it must not move while the handle is in use.
struct CurlHttpClient::Transfer {
    std::uint64_t id = 0;
    std::string url;
    std::string firstUrl;
    int redirects = 0;
    CURL* easy = nullptr;
    std::string body;
    std::size_t maxBody = 0;
    bool tooLarge = false;

    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        // Checked before appending, so the body never grows past the cap. With a cap of 65536 and
        // 60000 bytes held, a piece of 5536 still fits and one of 5537 fails the transfer. The
        // flag lets finish() tell this from other write errors.
        if (t->body.size() + n > t->maxBody) {
            t->tooLarge = true;
            return 0; // fails the transfer with CURLE_WRITE_ERROR
        }
        t->body.append(data, n);
        return n;
    }

    // Ready for the next request on the same handle.
    void reset()
    {
        // The redirect's own body must not stand before the final one or count against its cap.
        // The count of redirects is kept, since it limits the whole chain.
        body.clear();
        tooLarge = false;
    }

    const Api* curl = nullptr;

    // The handle must already be out of the multi handle when this runs; run() removes it before
    // it drops a Transfer.
    ~Transfer()
    {
        if (easy)
            curl->easy_cleanup(easy);
    }
};

CurlHttpClient::CurlHttpClient(CurlOptions options) : m_options(options), m_open(options.openAtOnce)
{
    // Started in the body, when the members run() uses have been initialised.
    m_worker = std::thread([this] { run(); });
}

void CurlHttpClient::open()
{
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

namespace {

// Wakes the worker from curl_multi_poll, once it has a multi handle (before, it has not
// started waiting: it looks at the queue first).
void wake(void* multi)
{
    std::string unused;
    // A non-null multi handle means the worker has already loaded the library, so api() just
    // returns the table here.
    if (const Api* curl = multi ? api(unused) : nullptr)
        curl->multi_wakeup(static_cast<CURLM*>(multi));
}

} // namespace

CurlHttpClient::~CurlHttpClient()
{
    void* multi = nullptr;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // If this is still null, the worker has yet to reach its loop and sees m_stop at the top
        // of it, before it first polls. No wake-up is lost.
        multi = m_multi;
        m_changed.notify_all();
    }
    wake(multi);
    m_worker.join();
    // The transfers went with the worker; the handle it made goes now.
    std::string unused;
    // Freed here and not by the worker, because get() and this destructor wake the worker through
    // a copy of the pointer taken outside the lock. After the join nobody else uses it, so no lock
    // is needed.
    if (const Api* curl = m_multi ? api(unused) : nullptr)
        curl->multi_cleanup(static_cast<CURLM*>(m_multi));
}

// Returns the reason, or an empty string for an address that may be fetched. It serves both get()
// and the redirects.
std::string CurlHttpClient::refusal(const std::string& url)
{
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if ((scheme != "http" && scheme != "https") || url.compare(scheme.size(), 3, "://") != 0)
        return "only http and https addresses are fetched (or redirected to)";
    return {};
}

void CurlHttpClient::get(std::string url, HttpCompletion done)
{
    const std::uint64_t id = m_nextId++;
    // Filed before the request can finish, and for refused requests too, since update() finds the
    // completion by this id.
    m_completions.emplace(id, std::move(done));
    void* multi = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const std::string refused = refusal(url);
        // The count covers queued and running requests together: with 8 concurrent and 64 waiting,
        // a request made while 72 are unfinished is refused. Refused ones do not raise the count,
        // so waitIdle() does not wait for them.
        if (!refused.empty() || m_unfinished >= m_options.maxConcurrent + m_options.maxWaiting) {
            // Still reported from update(), never from inside this call.
            Finished f;
            f.id = id;
            f.response.error = refused.empty() ? "too many HTTP requests at once" : refused;
            m_finished.push_back(std::move(f));
            m_changed.notify_all();
            return;
        }
        m_queued.push_back({id, std::move(url)});
        // Raised under the same lock as the push, so the worker cannot finish the request before
        // it has been counted.
        ++m_unfinished;
        multi = m_multi;
        m_changed.notify_all(); // a worker without libcurl fails it at once
    }
    // The queue is filled first: libcurl remembers a wake-up that comes before the poll, so the
    // next poll returns at once and the loop finds the job.
    wake(multi);
}

void CurlHttpClient::update()
{
    std::vector<Finished> finished;
    {
        std::lock_guard lock(m_mutex);
        // Taken out in one go so that completions run without the lock. A completion may call
        // get(), which takes this same non-recursive mutex.
        finished.swap(m_finished);
    }
    // Requests that a completion starts finish into m_finished and wait for the next call.
    for (Finished& f : finished) {
        auto it = m_completions.find(f.id);
        if (it == m_completions.end())
            continue;
        // Moved out and erased before the call, so the map is settled when the completion adds
        // requests of its own.
        HttpCompletion done = std::move(it->second);
        m_completions.erase(it);
        if (done)
            done(f.response);
    }
}

bool CurlHttpClient::waitIdle(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    // True at once when nothing is under way. Completions do not run here, so the caller still has
    // to call update().
    return m_changed.wait_for(lock, bound, [this] { return m_unfinished == 0; });
}

bool CurlHttpClient::waitFinished(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bound, [this] { return !m_finished.empty(); });
}

namespace {

// What went wrong, for a person reading the log. libcurl's own short texts are kept where
// they are plain; its detailed one is not used, since it carries timings and ports that
// would make the log differ from run to run.
std::string failureText(const Api& curl, CURLcode result, const CurlOptions& o)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST: return "the server's name is not known";
    case CURLE_COULDNT_CONNECT: return "cannot connect to the server";
    case CURLE_OPERATION_TIMEDOUT: return "the server did not answer in time";
    case CURLE_TOO_MANY_REDIRECTS: return fmt::format("more than {} redirects", o.maxRedirects);
    // Addresses of other kinds are refused before a transfer starts, and redirects are
    // followed here, not by libcurl: this is an answer older than HTTP/1.0, or none at all.
    case CURLE_UNSUPPORTED_PROTOCOL: return "the server's answer is not HTTP";
    case CURLE_BAD_CONTENT_ENCODING: return "the server's answer is compressed in a way that cannot be read";
    case CURLE_SSL_CACERT_BADFILE: return "the trusted certificates (ca-file) cannot be read";
    case CURLE_URL_MALFORMAT: return "not a valid address";
    case CURLE_GOT_NOTHING: return "the server closed the connection without answering";
    case CURLE_PARTIAL_FILE: return "the server's answer was cut short (the connection ended before its length)";
    case CURLE_WEIRD_SERVER_REPLY: return "the server's answer is not HTTP";
    // libcurl says "Out of memory" for a header over its limit (100 KB): far likelier than
    // memory running out.
    case CURLE_OUT_OF_MEMORY: return "the server's answer is too large to read (its header, most likely)";
    case CURLE_PEER_FAILED_VERIFICATION: return "the server's certificate is not trusted";
    case CURLE_SSL_CONNECT_ERROR: return "no secure connection could be made with the server";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return "the connection to the server broke";
    default: return curl.easy_strerror(result);
    }
}

} // namespace

// The worker's whole life: it waits for leave to open libcurl, opens it, then loops over taking
// jobs, starting them, driving transfers and reporting outcomes until m_stop. Without a multi
// handle it stays alive just to fail what is queued.
void CurlHttpClient::run()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open || m_stop; });
        // A client destroyed before open() never loads the library.
        if (m_stop)
            return;
    }
    std::string error;
    const Api* curl = api(error);
    CURLM* multi = curl ? curl->multi_init() : nullptr;
    if (curl && !multi)
        error = "the HTTP library cannot be started (curl_multi_init failed)";
    if (!multi) {
        // Every request fails, with the reason; none is left waiting.
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            for (Job& job : m_queued) {
                Finished f;
                f.id = job.id;
                f.response.error = error;
                m_finished.push_back(std::move(f));
                --m_unfinished;
            }
            m_queued.clear();
            m_changed.notify_all();
            // The wait releases the mutex, which lets get() queue more; each new job wakes this
            // loop and gets the same reason.
            m_changed.wait(lock, [this] { return m_stop || !m_queued.empty(); });
        }
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Jobs queued before this moment woke nobody, but the loop below empties the queue before
        // its first poll and so finds them.
        m_multi = multi;
    }
    // Keyed by easy handle because libcurl's messages name the handle. The unique_ptr keeps each
    // Transfer at one address, which write() receives through CURLOPT_WRITEDATA.
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    // Jobs taken from the shared queue that have no slot yet. They still count in m_unfinished, so
    // moving them here does not loosen the limit in get().
    std::deque<Job> waiting;

    auto start = [&](Job job) {
        auto t = std::make_unique<Transfer>();
        t->id = job.id;
        t->url = std::move(job.url);
        t->firstUrl = t->url;
        t->maxBody = m_options.maxBodyBytes;
        t->curl = curl;
        t->easy = curl->easy_init();
        CURL* e = t->easy;
        curl->easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are looked at in finish(), one at a time.
        curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_options.caFile.empty())
            curl->easy_setopt(e, CURLOPT_CAINFO, m_options.caFile.c_str());
        // Every coding libcurl reads is asked for and undone (a server may send gzip
        // unasked); the body's cap counts the bytes after it.
        curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        // Keeps libcurl from using signals for its time-outs, which would not do in a program with
        // several threads.
        curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connectTimeout.count()));
        curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(m_options.totalTimeout.count()));
        // Stops an answer whose announced length is over the cap before its body is read. A length
        // that is not announced, or that grows when decoded, is caught in write().
        curl->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maxBodyBytes));
        // The loopback content server is never reached through a proxy.
        curl->easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
        curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::write);
        curl->easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl->multi_add_handle(multi, e);
        running.emplace(e, std::move(t));
    };

    // A redirect to the same server starts the transfer again on its new address (true);
    // anything else finishes it.
    auto redirected = [&](Transfer& t, CURLcode result, std::string& error) {
        long status = 0;
        char* location = nullptr;
        // A 3xx answer without a Location, such as 304, gives no address here and ends as an
        // ordinary error status.
        if (result != CURLE_OK || curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 300 || status > 399 ||
            curl->easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
            return false;
        // Copied because the text belongs to the handle, which is about to be used again.
        const std::string next = location;
        if (std::string why = refusal(next); !why.empty()) {
            error = why;
            return false;
        }
        const auto from = originOf(*curl, t.url), to = originOf(*curl, next);
        if (!from || !to) {
            error = "redirected to an address that is not valid";
            return false;
        }
        if (from->scheme == "https" && to->scheme == "http") {
            error = "redirected from https to http, which is not followed";
            return false;
        }
        if (from->host != to->host || (from->scheme == to->scheme && from->port != to->port)) {
            error = "redirected to another server (" + to->host + "), which is not followed";
            return false;
        }
        // Counted before the comparison: with a limit of 3 the third redirect is followed (3 > 3
        // is false) and the fourth is refused.
        if (++t.redirects > m_options.maxRedirects) {
            error = fmt::format("more than {} redirects", m_options.maxRedirects);
            return false;
        }
        t.url = next;
        t.reset();
        // A handle that is done starts again only when it is removed and added anew, and its
        // options may be changed only in between.
        curl->multi_remove_handle(multi, t.easy);
        curl->easy_setopt(t.easy, CURLOPT_URL, t.url.c_str());
        curl->multi_add_handle(multi, t.easy);
        return true;
    };

    // Turns the outcome into a response and publishes it. The caller must not hold the mutex, and
    // still has to take the Transfer out of `running`.
    auto finish = [&](Transfer& t, CURLcode result, const std::string& redirectError) {
        Finished f;
        f.id = t.id;
        HttpResponse& r = f.response;
        if (!redirectError.empty()) {
            r.error = redirectError;
        } else if (result == CURLE_OK) {
            long status = 0;
            long version = 0;
            curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            curl->easy_getinfo(t.easy, CURLINFO_HTTP_VERSION, &version);
            r.status = static_cast<int>(status);
            // An error status sets the error but still hands over the status and the body, so the
            // completion can look at what the server said.
            if (status < 200 || status > 299)
                r.error = httpStatusLine(r.status, versionText(version));
            r.body = std::move(t.body);
        } else if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            r.error = fmt::format("response body larger than {} bytes", m_options.maxBodyBytes);
        } else {
            r.error = failureText(*curl, result, m_options);
        }
        // The outcome is stored and the count lowered under one lock: once waitIdle() sees zero,
        // every answer is already there for update().
        std::lock_guard lock(m_mutex);
        m_finished.push_back(std::move(f));
        --m_unfinished;
        m_changed.notify_all();
    };

    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
            while (!m_queued.empty()) {
                waiting.push_back(std::move(m_queued.front()));
                m_queued.pop_front();
            }
        }
        while (!waiting.empty() && running.size() < m_options.maxConcurrent) {
            start(std::move(waiting.front()));
            waiting.pop_front();
        }
        int active = 0;
        curl->multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* msg = curl->multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            CURL* e = msg->easy_handle;
            // The message is no longer valid once its handle is removed, so the handle and the
            // result are copied first.
            const CURLcode result = msg->data.result;
            auto it = running.find(e);
            if (it == running.end()) {
                curl->multi_remove_handle(multi, e);
                continue;
            }
            std::string redirectError;
            // The handle is already back in the multi handle and keeps its entry and its slot.
            if (redirected(*it->second, result, redirectError))
                continue;
            // Must come before the erase, which destroys the Transfer and with it the easy handle.
            curl->multi_remove_handle(multi, e);
            finish(*it->second, result, redirectError);
            running.erase(it);
        }
        // A finished transfer has freed a slot, so the next job starts now instead of after the
        // poll, which may sleep for up to a second.
        if (!waiting.empty() && running.size() < m_options.maxConcurrent)
            continue;
        curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Stopped with transfers under way: they are detached here, before `running` destroys them on
    // return, and are not reported.
    for (auto& [e, t] : running)
        curl->multi_remove_handle(multi, e);
}

} // namespace eng::curl

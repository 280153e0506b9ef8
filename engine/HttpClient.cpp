/*
 * Runs HTTP, asset and local-handler requests on a pool of worker threads and hands the results to
 * the main thread. Submit pairs a shared request with a job and queues it; a worker picks the
 * source by the address, fills an outcome and, for pictures, decodes and shapes it. Deliver then
 * posts the outcome to the main-thread queue, where Finish copies no data but moves it into the
 * request and runs its callback. Workers never touch the request's fields themselves.
 */
#include "engine/HttpClient.h"

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/LargeBuffers.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Resources.h"

namespace bv {

// What a worker learns about one job. An empty error means success so far: it decides whether a
// picture is decoded and whether Deliver logs.
struct HttpOutcome {
    int status = 0;
    std::string body;
    std::string error;
    PicturePtr picture;
};

// The workers' way to complete a request (on the main thread).
struct HttpRequestAccess {
    // HttpRequest befriends this struct, which lets the pool in the unnamed namespace reach the
    // private Finish.
    static void Finish(HttpRequest& request, HttpOutcome&& outcome) { request.Finish(std::move(outcome)); }
};

namespace {

constexpr int kWorkers = 4;
constexpr curl_off_t kMaxBody = 32 * 1024 * 1024;

struct LocalHost {
    int id;
    std::string prefix;
    HttpClient::LocalHandler handler;
};
// Guards the host list and the next id, since workers search the list while other threads may
// register or unregister.
std::mutex localHostsMutex;
std::vector<LocalHost> localHosts;
int nextLocalHostId = 1;

// The handler of the longest registered prefix of `url`, or an empty function.
HttpClient::LocalHandler FindLocalHost(const std::string& url) {
    std::lock_guard lock(localHostsMutex);
    const LocalHost* best = nullptr;
    // Only a strictly longer prefix replaces the best one, so of two equal prefixes the one
    // registered first answers.
    for (const auto& host : localHosts)
        if (url.rfind(host.prefix, 0) == 0 && (!best || host.prefix.size() > best->prefix.size()))
            best = &host;
    // Returns a copy, so the handler runs without the lock and stays callable after it is
    // unregistered.
    return best ? best->handler : HttpClient::LocalHandler{};
}

// Atomic because workers read them as each transfer starts, while SetTimeouts may write them from
// another thread.
std::atomic<long> connectTimeoutMs{10000};
std::atomic<long> totalTimeoutMs{30000};

// Everything a worker needs, held by value. The shared request stays alive until its outcome is
// applied, even if the caller drops its pointer.
struct Job {
    std::string method;  // "GET" or "POST"
    std::string body;
    std::vector<std::string> headers;
    bool picture = false;
    std::shared_ptr<HttpRequest> request;
    std::string url;
    HttpClient::PictureShaper shape;
};

// The address for logs and errors: no user name or password, no query, no fragment.
std::string SafeUrl(const std::string& url) {
    // The query and fragment go first, so a slash or @ inside them cannot confuse the search for
    // the host.
    std::string safe = url.substr(0, url.find_first_of("?#"));
    size_t scheme = safe.find("://");
    if (scheme != std::string::npos) {
        size_t hostStart = scheme + 3;
        size_t hostEnd = safe.find('/', hostStart);
        // Searching backwards from the end of the host ignores an @ in the path. With
        // "user:pw@host/a@b" after the scheme, only "user:pw@" is erased.
        size_t at = safe.rfind('@', hostEnd == std::string::npos ? safe.size() : hostEnd);
        if (at != std::string::npos && at >= hostStart)
            safe.erase(hostStart, at + 1 - hostStart);
    }
    return safe;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0;
}

// State shared with the curl callbacks for one transfer; stop points at the pool's flag.
struct Transfer {
    std::string body;
    bool tooLarge = false;
    const std::atomic<bool>* stop = nullptr;
};

size_t OnBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    size_t bytes = size * count;
    // Checked before appending, so the body never grows past kMaxBody even when the server
    // declared no length or a false one.
    if (transfer->body.size() + bytes > static_cast<size_t>(kMaxBody)) {
        transfer->tooLarge = true;
        return 0;  // makes curl stop with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes curl abort, which is how Stop ends a transfer in progress rather than
    // waiting for its timeout.
    return static_cast<Transfer*>(context)->stop->load() ? 1 : 0;
}

HttpOutcome ReadAsset(const Job& job) {
    HttpOutcome outcome;
    std::string path = job.url.substr(std::string_view("res://").size());
    // Fails with status 0, as no response exists; a missing file gets 404 below, like a web
    // server's answer.
    if (job.method != "GET") {
        outcome.error = job.method + " " + SafeUrl(job.url) + " failed: res:// addresses can only be read";
        return outcome;
    }
    std::filesystem::path file = Resources::AssetFile(path);
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
        outcome.status = 404;
        outcome.error = "GET " + SafeUrl(job.url) + " failed: no such asset";
        return outcome;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    outcome.status = 200;
    outcome.body = bytes.str();
    return outcome;
}

HttpOutcome RunCurl(CURL* curl, const Job& job, const std::atomic<bool>& stop) {
    HttpOutcome outcome;
    const std::string what = job.method + " " + SafeUrl(job.url);
    curl_slist* headers = nullptr;
    for (const auto& header : job.headers) {
        if (header.find_first_of("\r\n") != std::string::npos) {
            // The lines gathered so far belong to this function and must be freed before this
            // early return.
            curl_slist_free_all(headers);
            outcome.error = what + " failed: a header holds a line break";
            return outcome;
        }
        headers = curl_slist_append(headers, header.c_str());
    }
    Transfer transfer;
    transfer.stop = &stop;
    char curlError[CURL_ERROR_SIZE] = {0};

    // Clears the previous job's options, such as POST and its headers, while the handle keeps its
    // open connections for reuse.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for DNS timeouts
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs.load());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs.load());
    // Refuses a body whose declared length is too large before it is downloaded; OnBody covers the
    // other cases.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, kMaxBody);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Brainvoy/0.1");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Curl calls the progress function only when progress is switched on, so without this line
    // Stop could not interrupt a transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    if (headers != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (job.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The explicit size lets a body hold zero bytes. Curl does not copy the data, so the job
        // must outlive the perform call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.data());
    }

    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Curl uses the list without copying it, so it can be freed only once the transfer has ended.
    curl_slist_free_all(headers);

    // Status and body are kept on failure too, so a caller can read the text a server sent with an
    // HTTP error.
    outcome.status = static_cast<int>(status);
    outcome.body = std::move(transfer.body);
    if (code != CURLE_OK) {
        std::string reason = curl_easy_strerror(code);
        // Tested first because a body refused by OnBody would otherwise be reported as a plain
        // write error.
        if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            reason = "the response is larger than 32 MB";
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            reason = "HTTP client stopped";
        } else if (curlError[0] != '\0') {
            reason += std::string(" (") + curlError + ")";
        }
        outcome.error = what + " failed: " + reason;
    } else if (status < 200 || status >= 300) {
        outcome.error = what + " failed: HTTP " + std::to_string(status);
    }
    return outcome;
}

// Owns the worker threads and the job queue. The mutex guards the jobs, the running count and the
// worker list; stop_ is atomic because OnProgress reads it without the lock.
class Pool {
  public:
    Pool() {
        // Statics the workers use are made first so that they are destroyed after this pool.
        MainThreadQueue::Instance();
        Log::RemoveSink(-1);
        Resources::Root();
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Downloaded pictures pass through buffers of a megabyte on the workers.
        ReturnLargeBuffersWhenFreed();
    }
    ~Pool() {
        Stop();
        curl_global_cleanup();
    }

    void Submit(Job job) {
        std::unique_lock lock(mutex_);
        // Workers start with the first job, and again after Stop has emptied the list; stop_ must
        // be false before they run or they would leave at once.
        if (workers_.empty()) {
            stop_ = false;
            for (int i = 0; i < kWorkers; ++i)
                workers_.emplace_back([this] { Work(); });
        }
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }

    bool WaitIdle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // Both tests are needed: the queue can be empty while a worker still holds a job.
        return idle_.wait_for(lock, limit, [this] { return jobs_.empty() && running_ == 0; });
    }

    void Stop() {
        std::vector<std::thread> workers;
        std::deque<Job> abandoned;
        {
            // Threads and queued jobs are taken out under the lock, but joined outside it, since a
            // finishing worker needs the mutex to lower running_.
            std::lock_guard lock(mutex_);
            stop_ = true;
            workers.swap(workers_);
            abandoned.swap(jobs_);
        }
        wake_.notify_all();
        for (auto& worker : workers)
            worker.join();
        // Jobs no worker took still get an outcome, so their requests become done and their
        // callbacks run.
        for (auto& job : abandoned) {
            HttpOutcome outcome;
            outcome.error = job.method + " " + SafeUrl(job.url) + " failed: HTTP client stopped";
            Deliver(std::move(job), std::move(outcome));
        }
        idle_.notify_all();
    }

  private:
    void Work() {
        // One handle per worker, as a curl handle must not be used by two threads at once. If it
        // is null, only http and https jobs fail.
        CURL* curl = curl_easy_init();
        while (true) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (stop_)
                    break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                // Raised under the same lock that removes the job, so WaitIdle cannot see it as
                // neither queued nor running.
                ++running_;
            }
            HttpOutcome outcome;
            if (auto local = FindLocalHost(job.url)) {
                LocalHttpResponse response;
                try {
                    response = local({job.method, job.url, job.body});
                } catch (const std::exception& e) {
                    // An exception leaving a thread would end the program, so it becomes a 500
                    // whose body is the message.
                    response = {500, e.what()};
                }
                outcome.status = response.status;
                outcome.body = std::move(response.body);
                if (outcome.status < 200 || outcome.status >= 300)
                    outcome.error = job.method + " " + SafeUrl(job.url) + " failed: HTTP " +
                                    std::to_string(outcome.status);
            } else if (StartsWith(job.url, "res://")) {
                outcome = ReadAsset(job);
            } else if (StartsWith(job.url, "http://") || StartsWith(job.url, "https://")) {
                if (curl == nullptr) {
                    outcome.error = job.method + " " + SafeUrl(job.url) + " failed: libcurl could not start";
                } else {
                    outcome = RunCurl(curl, job, stop_);
                }
            } else {
                outcome.error = job.method + " " + SafeUrl(job.url) + " failed: unsupported address";
            }
            // A failed job is not decoded, which keeps its HTTP error from being replaced by a
            // decoding one.
            if (job.picture && outcome.error.empty()) {
                outcome.picture = Resources::DecodePicture(
                    {reinterpret_cast<const std::uint8_t*>(outcome.body.data()), outcome.body.size()},
                    SafeUrl(job.url));
                if (outcome.picture && job.shape)
                    outcome.picture = job.shape(*outcome.picture);
                if (!outcome.picture)
                    outcome.error =
                        job.method + " " + SafeUrl(job.url) + " failed: the picture could not be decoded";
            }
            // Posting comes before running_ is lowered, so when WaitIdle returns true the outcome
            // is already in the main-thread queue.
            Deliver(std::move(job), std::move(outcome));
            std::lock_guard lock(mutex_);
            if (--running_ == 0 && jobs_.empty())
                idle_.notify_all();
        }
        if (curl != nullptr)
            curl_easy_cleanup(curl);
    }

    static void Deliver(Job job, HttpOutcome outcome) {
        if (!outcome.error.empty())
            Log::Error(outcome.error);
        // Shared so that copying the posted function does not copy the body.
        auto shared = std::make_shared<HttpOutcome>(std::move(outcome));
        MainThreadQueue::Instance().Post([request = std::move(job.request), shared] {
            HttpRequestAccess::Finish(*request, std::move(*shared));
        });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    int running_ = 0;  // jobs taken by a worker whose outcome is not posted yet
    std::vector<std::thread> workers_;
    std::atomic<bool> stop_{false};
};

// Made on first use, so a program that sends no request starts no workers.
Pool& ThePool() {
    static Pool pool;
    return pool;
}

HttpClient::RequestPtr Submit(std::string method, const std::string& url, std::string body,
                              std::vector<std::string> headers, bool picture,
                              HttpClient::PictureShaper shape = {}) {
    auto request = std::make_shared<HttpRequest>();
    Job job{std::move(method), std::move(body), std::move(headers), picture, request, url, std::move(shape)};
    ThePool().Submit(std::move(job));
    return request;
}

}  // namespace

// There is one slot: a second callback set before the request is done replaces the first.
void HttpRequest::OnDone(std::function<void(HttpRequest&)> callback) {
    if (done_) {
        callback(*this);
        return;
    }
    onDone_ = std::move(callback);
}

void HttpRequest::Finish(HttpOutcome&& outcome) {
    done_ = true;
    status_ = outcome.status;
    body_ = std::move(outcome.body);
    error_ = std::move(outcome.error);
    picture_ = std::move(outcome.picture);
    if (onDone_) {
        // Moved out before the call, so a callback that captured its own request does not keep it
        // alive in a cycle. The result fields are already set when it runs.
        auto callback = std::move(onDone_);
        onDone_ = nullptr;
        callback(*this);
    }
}

HttpClient::RequestPtr HttpClient::Get(const std::string& url) {
    return Submit("GET", url, {}, {}, false);
}

HttpClient::RequestPtr HttpClient::GetPicture(const std::string& url) {
    return Submit("GET", url, {}, {}, true);
}

HttpClient::RequestPtr HttpClient::GetPicture(const std::string& url, PictureShaper shape) {
    return Submit("GET", url, {}, {}, true, std::move(shape));
}

HttpClient::RequestPtr HttpClient::Post(const std::string& url, std::string body,
                                        std::vector<std::string> headers) {
    return Submit("POST", url, std::move(body), std::move(headers), false);
}

int HttpClient::RegisterLocalHost(const std::string& prefix, LocalHandler handler) {
    // Ids start at 1, which leaves 0 free to mean that nothing was registered.
    if (prefix.empty() || !handler)
        return 0;
    std::lock_guard lock(localHostsMutex);
    int id = nextLocalHostId++;
    localHosts.push_back({id, prefix, std::move(handler)});
    return id;
}

void HttpClient::UnregisterLocalHost(int id) {
    std::lock_guard lock(localHostsMutex);
    // An id that is unknown or already removed, or 0, erases nothing.
    std::erase_if(localHosts, [id](const LocalHost& host) { return host.id == id; });
}

void HttpClient::SetTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    connectTimeoutMs = static_cast<long>(connect.count());
    totalTimeoutMs = static_cast<long>(total.count());
}

bool HttpClient::WaitIdle(std::chrono::milliseconds limit) {
    return ThePool().WaitIdle(limit);
}

void HttpClient::Shutdown() {
    // The pool object itself remains, which lets a later Submit start new workers.
    ThePool().Stop();
}

}  // namespace bv

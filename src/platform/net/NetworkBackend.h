#pragma once

// What the program asks of the network, without Qt Network: the code that uses Qt Network lives in a module
// that is loaded only when the network is first used (NetworkModule.h), so that a start that never touches
// the network (every droplet run) does not load Qt Network and the dozen libraries it pulls in.
// This header is shared by the program and the module: keep it free of out-of-line symbols.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace varnelle::net {

enum class Reachability {
    unknown, // no backend, or one that cannot tell
    online,
    offline, // disconnected, or only the local network or site
};

struct HttpGetRequest {
    QUrl url;
    std::optional<QString> userAgent;
    // Neither answered from nor stored in a cache.
    bool bypassCache = false;
    // askEach: every redirect target is put to HttpGetHandlers::redirectAllowed. noLessSafe: redirects are
    // followed unless they lead from https to http.
    enum class Redirects { askEach, noLessSafe } redirects = Redirects::noLessSafe;
    // What the network thread may hold that has not been read yet; 0 for no bound.
    qint64 readBufferBytes = 0;
    // The transfer ends with an error after this long without progress; 0 for never.
    int transferTimeoutMs = 0;
};

// Called on the thread that started the request. A handler may destroy its HttpGet.
struct HttpGetHandlers {
    // Whether to follow a redirect to this address (askEach only); refused ends the transfer.
    std::function<bool(const QUrl &target)> redirectAllowed;
    std::function<void()> readyRead;
    std::function<void(qint64 received, qint64 total)> progress; // total is -1 when not declared
    // Once, at the end of the transfer (also after abort()).
    std::function<void()> finished;
};

// One HTTP GET (or file or data address) under way. Destroying it aborts the transfer, and no handler runs after.
class HttpGet {
public:
    virtual ~HttpGet() = default;
    // Up to `maximum` bytes of the body that arrived and were not read yet.
    virtual QByteArray read(qint64 maximum) = 0;
    virtual QByteArray readAll() = 0;
    // Ends the transfer; `finished` runs before this returns.
    virtual void abort() = 0;
    // The response's HTTP status, when a response came and was HTTP.
    virtual std::optional<int> httpStatus() const = 0;
    // Whether the transfer ended without an error.
    virtual bool succeeded() const = 0;
    virtual QString errorText() const = 0;
};

// The module's one object, used on the main thread only; it lives until the process ends.
class NetworkBackend {
public:
    virtual std::unique_ptr<HttpGet> get(const HttpGetRequest &request, HttpGetHandlers handlers) = 0;
    // The current reachability; the first call loads the system's reachability backend. `changed` runs on
    // the main thread at each later change, for the rest of the process.
    virtual Reachability watchReachability(std::function<void(Reachability)> changed) = 0;

protected:
    ~NetworkBackend() = default;
};

// Bumped whenever the classes above change, so that a module of another build is refused, not misused.
inline constexpr int interfaceVersion = 1;
// The module's one exported function: its backend, or null when `version` is not the module's own.
inline constexpr const char *entryPointName = "varnelle_network_backend";
using EntryPoint = NetworkBackend *(*)(int version);

} // namespace varnelle::net

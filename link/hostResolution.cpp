/*
 * Resolves host names to dotted IPv4 text with getaddrinfo, and tells whether a host or address is
 * this computer. A process-wide hook, swapped under a mutex, can make a host fail with a chosen
 * resolver code before getaddrinfo is consulted. Every failure leaves empty text and sets the last
 * socket error. addressFromText parses dotted text back into a network-order address.
 */
#include "link/hostResolution.h"

#include "link/socketError.h"
#include "machine/systemInfo.h"
#include "machine/textUtils.h"

#include <arpa/inet.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

struct resolverHookState_t {
    std::mutex lock;
    std::shared_ptr<const hostResolverHook_t> hook;
};

resolverHookState_t& resolverHookState()
{
    // Allocated on first use and never deleted, so the state stays usable even by threads that
    // resolve during static destruction.
    static resolverHookState_t* state = new resolverHookState_t;
    return *state;
}

// The hook's failure code for the host; 0 when there is no hook or it lets
// the resolver answer.
int hookedFailure(const std::string& host)
{
    std::shared_ptr<const hostResolverHook_t> hook;
    {
        resolverHookState_t& state = resolverHookState();
        std::lock_guard<std::mutex> guard(state.lock);
        // The pointer is copied under the lock and called outside it. A hook replaced meanwhile
        // stays alive for this call, and a hook may itself call setHostResolverHook without
        // deadlock.
        hook = state.hook;
    }
    return hook ? (*hook)(host) : 0;
}

}  // namespace

void setHostResolverHook(hostResolverHook_t hook)
{
    std::shared_ptr<const hostResolverHook_t> next;
    // An empty function is stored as a null pointer, so hookedFailure answers 0 and getaddrinfo
    // decides.
    if (hook)
        next = std::make_shared<const hostResolverHook_t>(std::move(hook));
    resolverHookState_t& state = resolverHookState();
    std::lock_guard<std::mutex> guard(state.lock);
    state.hook = std::move(next);
}

std::wstring resolveHostAddress(const std::string& host)
{
    if (host.empty())
        return std::wstring();
    // A non-zero hook answer is treated exactly like a getaddrinfo failure code, through the same
    // mapping.
    if (const int failure = hookedFailure(host)) {
        setLastSocketError(socketErrorFromResolver(failure));
        return std::wstring();
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        // A success that returns no list is reported as if the name were not found.
        setLastSocketError(socketErrorFromResolver(result == 0 ? EAI_NONAME : result));
        return std::wstring();
    }
    std::wstring text;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addr == nullptr)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        char dotted[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted) != nullptr) {
            // Dotted text is plain ASCII; no code page involved.
            text.assign(dotted, dotted + std::char_traits<char>::length(dotted));
            break;
        }
    }
    ::freeaddrinfo(found);
    // The name resolved but gave no usable IPv4 entry.
    if (text.empty())
        setLastSocketError(WSANO_DATA);
    return text;
}

std::wstring resolveHostAddress(const std::wstring& host)
{
    return resolveHostAddress(wstrToStr(host));
}

bool isLocalAddress(const std::wstring& address)
{
    if (address.empty())
        return false;
    // Each call resolves "localhost" and the computer name again, so one check can cost two
    // lookups.
    if (address == resolveHostAddress(std::wstring(L"localhost")))
        return true;
    return address == resolveHostAddress(getComputerName());
}

bool isLocalHost(const std::wstring& host)
{
    return isLocalAddress(resolveHostAddress(host));
}

std::uint32_t addressFromText(const std::wstring& dotted)
{
    std::string narrow;
    for (wchar_t c : dotted) {
        // A character beyond ASCII cannot be part of dotted text, and narrowing it would change
        // it, so it rejects the whole text.
        if (c > 0x7F)
            return INADDR_NONE;
        narrow.push_back(static_cast<char>(c));
    }
    in_addr address{};
    if (::inet_pton(AF_INET, narrow.c_str(), &address) != 1)
        return INADDR_NONE;
    return address.s_addr;
}

#include "platform/curlloader.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <type_traits>

// curl.h wraps some calls in macros that only count their arguments; the definitions below are of
// the functions themselves.
#undef curl_easy_setopt
#undef curl_easy_getinfo
#undef curl_share_setopt
#undef curl_multi_setopt

namespace {

struct Api
{
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL *(*easy_init)();
    CURLcode (*easy_setopt)(CURL *, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL *, CURLINFO, ...);
    CURLcode (*easy_perform)(CURL *);
    void (*easy_cleanup)(CURL *);
    const char *(*easy_strerror)(CURLcode);
    curl_slist *(*slist_append)(curl_slist *, const char *);
    void (*slist_free_all)(curl_slist *);
    CURLSH *(*share_init)();
    CURLSHcode (*share_setopt)(CURLSH *, CURLSHoption, ...);
    CURLSHcode (*share_cleanup)(CURLSH *);
    CURLM *(*multi_init)();
    CURLMcode (*multi_setopt)(CURLM *, CURLMoption, ...);
    CURLMcode (*multi_add_handle)(CURLM *, CURL *);
    CURLMcode (*multi_remove_handle)(CURLM *, CURL *);
    CURLMcode (*multi_perform)(CURLM *, int *);
    CURLMcode (*multi_poll)(CURLM *, curl_waitfd[], unsigned int, int, int *);
    CURLMcode (*multi_wakeup)(CURLM *);
    CURLMcode (*multi_socket_action)(CURLM *, curl_socket_t, int, int *);
    CURLMsg *(*multi_info_read)(CURLM *, int *);
    CURLMcode (*multi_cleanup)(CURLM *);
    const char *(*multi_strerror)(CURLMcode);
};

std::atomic<long> globalFlags {-1};
std::atomic<bool> loaded {false};

bool resolve(void *library, Api &api)
{
    bool complete = true;
    const auto take = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
        complete = complete && slot;
    };
    take(api.global_init, "curl_global_init");
    take(api.global_cleanup, "curl_global_cleanup");
    take(api.easy_init, "curl_easy_init");
    take(api.easy_setopt, "curl_easy_setopt");
    take(api.easy_getinfo, "curl_easy_getinfo");
    take(api.easy_perform, "curl_easy_perform");
    take(api.easy_cleanup, "curl_easy_cleanup");
    take(api.easy_strerror, "curl_easy_strerror");
    take(api.slist_append, "curl_slist_append");
    take(api.slist_free_all, "curl_slist_free_all");
    take(api.share_init, "curl_share_init");
    take(api.share_setopt, "curl_share_setopt");
    take(api.share_cleanup, "curl_share_cleanup");
    take(api.multi_init, "curl_multi_init");
    take(api.multi_setopt, "curl_multi_setopt");
    take(api.multi_add_handle, "curl_multi_add_handle");
    take(api.multi_remove_handle, "curl_multi_remove_handle");
    take(api.multi_perform, "curl_multi_perform");
    take(api.multi_poll, "curl_multi_poll");
    take(api.multi_wakeup, "curl_multi_wakeup");
    take(api.multi_socket_action, "curl_multi_socket_action");
    take(api.multi_info_read, "curl_multi_info_read");
    take(api.multi_cleanup, "curl_multi_cleanup");
    take(api.multi_strerror, "curl_multi_strerror");
    return complete;
}

// The library's functions, loaded on the first call (null when libcurl cannot be loaded). The
// global initialisation recorded before runs first, as libcurl wants it before any other call.
const Api *api()
{
    static const Api *const table = []() -> const Api * {
        static Api functions {};
        void *library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library || !resolve(library, functions)) {
            std::fprintf(stderr, "Corvanix: libcurl could not be loaded (%s); HTTP requests fail\n",
                library ? "functions missing" : dlerror());
            return nullptr;
        }
        const long flags = globalFlags.load();
        if (flags != -1 && functions.global_init(flags) != CURLE_OK)
            return nullptr;
        loaded = true;
        return &functions;
    }();
    return table;
}

// Options carry their argument's type in their number, as libcurl reads them.
template<typename Handle, typename Option, typename Result>
Result forwardOption(
    Result (*set)(Handle *, Option, ...), Result failure, Handle *handle, Option option, va_list arguments)
{
    if (!set)
        return failure;
    const int kind = static_cast<int>(option) / 10000 * 10000;
    switch (kind) {
    case CURLOPTTYPE_LONG:
        return set(handle, option, va_arg(arguments, long));
    case CURLOPTTYPE_OFF_T:
        return set(handle, option, va_arg(arguments, curl_off_t));
    default: // objects, strings, lists, callbacks and blobs: all passed as pointers
        return set(handle, option, va_arg(arguments, void *));
    }
}

} // namespace

bool CurlLoader::isLoaded()
{
    return loaded;
}

CURLcode curl_global_init(long flags)
{
    if (loaded)
        return api()->global_init(flags);
    globalFlags = flags;
    return CURLE_OK;
}

void curl_global_cleanup()
{
    if (loaded)
        api()->global_cleanup();
    globalFlags = -1;
}

CURL *curl_easy_init()
{
    const Api *functions = api();
    return functions ? functions->easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...)
{
    const Api *functions = api();
    va_list arguments;
    va_start(arguments, option);
    const CURLcode result = forwardOption(
        functions ? functions->easy_setopt : nullptr, CURLE_FAILED_INIT, handle, option, arguments);
    va_end(arguments);
    return result;
}

CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...)
{
    const Api *functions = api();
    if (!functions)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    void *target = va_arg(arguments, void *);
    va_end(arguments);
    return functions->easy_getinfo(handle, info, target);
}

CURLcode curl_easy_perform(CURL *handle)
{
    const Api *functions = api();
    return functions ? functions->easy_perform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL *handle)
{
    if (const Api *functions = api())
        functions->easy_cleanup(handle);
}

const char *curl_easy_strerror(CURLcode code)
{
    const Api *functions = api();
    return functions ? functions->easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
    const Api *functions = api();
    return functions ? functions->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list)
{
    if (const Api *functions = api())
        functions->slist_free_all(list);
}

CURLSH *curl_share_init()
{
    const Api *functions = api();
    return functions ? functions->share_init() : nullptr;
}

CURLSHcode curl_share_setopt(CURLSH *share, CURLSHoption option, ...)
{
    const Api *functions = api();
    if (!functions)
        return CURLSHE_NOT_BUILT_IN;
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result;
    // What to share is an enumeration, passed as an int; the rest are pointers.
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        result = functions->share_setopt(share, option, va_arg(arguments, int));
    else
        result = functions->share_setopt(share, option, va_arg(arguments, void *));
    va_end(arguments);
    return result;
}

CURLSHcode curl_share_cleanup(CURLSH *share)
{
    const Api *functions = api();
    return functions ? functions->share_cleanup(share) : CURLSHE_NOT_BUILT_IN;
}

CURLM *curl_multi_init()
{
    const Api *functions = api();
    return functions ? functions->multi_init() : nullptr;
}

CURLMcode curl_multi_setopt(CURLM *multi, CURLMoption option, ...)
{
    const Api *functions = api();
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode result = forwardOption(
        functions ? functions->multi_setopt : nullptr, CURLM_INTERNAL_ERROR, multi, option, arguments);
    va_end(arguments);
    return result;
}

CURLMcode curl_multi_add_handle(CURLM *multi, CURL *handle)
{
    const Api *functions = api();
    return functions ? functions->multi_add_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *handle)
{
    const Api *functions = api();
    return functions ? functions->multi_remove_handle(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM *multi, int *running)
{
    const Api *functions = api();
    return functions ? functions->multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM *multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int *ready)
{
    const Api *functions = api();
    return functions ? functions->multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM *multi)
{
    const Api *functions = api();
    return functions ? functions->multi_wakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_socket_action(CURLM *multi, curl_socket_t socket, int events, int *running)
{
    const Api *functions = api();
    return functions ? functions->multi_socket_action(multi, socket, events, running) : CURLM_INTERNAL_ERROR;
}

CURLMsg *curl_multi_info_read(CURLM *multi, int *left)
{
    const Api *functions = api();
    return functions ? functions->multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM *multi)
{
    const Api *functions = api();
    return functions ? functions->multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

const char *curl_multi_strerror(CURLMcode code)
{
    const Api *functions = api();
    return functions ? functions->multi_strerror(code) : "libcurl could not be loaded";
}

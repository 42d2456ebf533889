#ifndef CURLLOADER_H
#define CURLLOADER_H

// libcurl, with its TLS, LDAP, SSH and RTMP libraries, is most of what the runtime would load at
// start-up beyond the web engine, yet many applications never make an HTTP request. The runtime
// therefore does not link it: its own definitions of the libcurl functions it calls load the
// library on the first call that needs it and forward to it. curl_global_init only records its
// flags until then, and curl_global_cleanup does nothing when the library was never loaded. Without
// the library every call fails as libcurl reports a failure (null handles, CURLE_FAILED_INIT).
namespace CurlLoader {

// True once libcurl has been loaded into the process.
bool isLoaded();

} // namespace CurlLoader

#endif // CURLLOADER_H

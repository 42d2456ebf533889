/* A native library for the library-call tests: text in, text out. */
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT const char *objectA(const char *arg)
{
    (void)arg;
    return "{\"a\": 1}";
}

EXPORT const char *pair(const char *arg)
{
    (void)arg;
    return "[1,2]";
}

EXPORT const char *bareWord(const char *arg)
{
    (void)arg;
    return "abc";
}

EXPORT const char *nothing(const char *arg)
{
    (void)arg;
    return NULL;
}

/* The argument's length and its bytes in hexadecimal (first 8), as JSON. */
EXPORT const char *describe(const char *arg)
{
    static char out[128];
    char hex[17] = {0};
    size_t n = strlen(arg);
    for (size_t i = 0; i < n && i < 8; ++i)
        sprintf(hex + 2 * i, "%02x", (unsigned char)arg[i]);
    snprintf(out, sizeof out, "{\"length\": %zu, \"hex\": \"%s\"}", n, hex);
    return out;
}

/* Echoes its argument: a page must get back text, never run it. */
EXPORT const char *echo(const char *arg)
{
    return arg;
}

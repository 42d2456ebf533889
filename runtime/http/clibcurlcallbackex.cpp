/*
 * Defines the constructor of the relay that carries transfer progress figures through its
 * onProgress signal.
 */
#include "http/clibcurlcallbackex.h"

// Takes nothing but the usual QObject parent.
CLibcurlCallbackEx::CLibcurlCallbackEx(QObject *parent)
    : QObject(parent)
{
}

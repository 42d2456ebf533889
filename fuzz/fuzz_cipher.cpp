// Cipher: decrypting any text never fails hard, and every text survives the round trip.
#include "base/qxentrypt.h"
#include "fuzzinput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QxEntrypt cipher;
    const QByteArray input = FuzzInput::bytes(data, size);
    // The first line is the key, the rest the text.
    const int split = input.indexOf('\n');
    const QString key = QString::fromUtf8(split < 0 ? QByteArray("key") : input.left(split));
    const QString text = QString::fromUtf8(split < 0 ? input : input.mid(split + 1));
    cipher.decrypt(text, key);
    cipher.base64Decrypt(text);
    if (!key.isEmpty() && cipher.decrypt(cipher.encrypt(text, key), key) != text)
        std::abort();
    return 0;
}

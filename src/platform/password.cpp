/*
 * Hashes and checks passwords as libsodium Argon2id strings, initialising the library once on
 * first use. HashPassword produces a self-describing string that VerifyPassword checks against a
 * typed password. PlainPasswordEquals compares unhashed passwords through fixed-length digests.
 * SpendVerifyTime spends one verification's time when there is no stored hash.
 */
#include "platform/password.h"

#include <atomic>

#include "platform/errors.h"

#include <sodium.h>

#include <mutex>

namespace rz {

namespace {
void initSodium()
{
    // If sodium_init fails the lambda throws, the flag stays unset, and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw Error(QStringLiteral("The password library could not be initialised"));
    });
}
} // namespace

QString HashPassword(const QString& password)
{
    initSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("Not enough memory to hash the password"));
    // crypto_pwhash_str writes NUL-terminated ASCII, which fromLatin1 reads up to the NUL.
    return QString::fromLatin1(out);
}

namespace {
// Counts only calls that pass the prefix and length checks and reach crypto_pwhash_str_verify;
// relaxed order suffices for a tally.
std::atomic<long> g_verifications{0};
}

long PasswordVerifications() { return g_verifications.load(std::memory_order_relaxed); }

bool VerifyPassword(const QString& stored, const QString& password)
{
    if (!IsPasswordHash(stored))
        return false;
    initSodium();
    const QByteArray hash = stored.toLatin1();
    // The library expects the string and its NUL within STRBYTES, so a longer string is rejected
    // before the call.
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray pw = password.toUtf8();
    g_verifications.fetch_add(1, std::memory_order_relaxed);
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool PlainPasswordEquals(const QString& stored, const QString& typed)
{
    initSodium();
    // Digests of equal length, compared whole.
    const auto digest = [](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        QByteArray out(crypto_generichash_BYTES, '\0');
        crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()),
                           reinterpret_cast<const unsigned char*>(bytes.constData()),
                           static_cast<unsigned long long>(bytes.size()), nullptr, 0);
        return out;
    };
    const QByteArray a = digest(stored), b = digest(typed);
    // sodium_memcmp takes the same time wherever the digests differ, and equal digest lengths hide
    // the inputs' lengths.
    return sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

void SpendVerifyTime(const QString& password)
{
    // A fixed hash made with HashPassword's cost: computing one here would double the time.
    static const QString kNoMember = QStringLiteral(
        "$argon2id$v=19$m=65536,t=2,p=1$0XLvMRXxTQ01A/PpIOBpww$K37UAshL8C/7azPT71ZBKM37OBumIx6jvdHzUy9CqB4");
    (void)VerifyPassword(kNoMember, password);
}

} // namespace rz

#pragma once
// Passwords are stored as Argon2id strings (libsodium crypto_pwhash_str) and never shown.
#include <QString>

namespace rz {

QString HashPassword(const QString& password);
// True when stored is an Argon2id string that matches password.
bool VerifyPassword(const QString& stored, const QString& password);
// Number of hash verifications run so far in this process (each costs the hash's full time);
// lets a test see that a check spends the same work whatever it finds.
long PasswordVerifications();
// True when stored holds a hash (anything else is a plain password of an old row).
bool IsPasswordHash(const QString& stored);
// Compares a plain password of an old row with the typed one in a time that does not depend
// on where they differ.
bool PlainPasswordEquals(const QString& stored, const QString& typed);
// Spends the time of one VerifyPassword on a hash of the same cost, for a check that found no
// hash to verify: the time of a login then does not tell whether its id exists.
void SpendVerifyTime(const QString& password);

} // namespace rz

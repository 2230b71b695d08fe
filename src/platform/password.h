#pragma once
// Passwords are stored as Argon2id strings (libsodium crypto_pwhash_str) and never shown.
#include <QString>

namespace rz {

QString HashPassword(const QString& password);
// True when stored is an Argon2id string that matches password.
bool VerifyPassword(const QString& stored, const QString& password);
// True when stored holds a hash (anything else is a plain password of an old row).
bool IsPasswordHash(const QString& stored);

} // namespace rz

#pragma once
// Clock of the system, injectable so that names with time stamps are testable.
#include <QDateTime>
#include <functional>

namespace rz {

QDateTime Now();
// Installs a clock function for tests; an empty function restores the system clock.
void setClock(std::function<QDateTime()> clock);

} // namespace rz

#pragma once

#include <QtGlobal>
#include <functional>

// Milliseconds from a monotonic clock; only differences between two readings mean anything.
qint64 TickCount();

// Replaces the clock, so a test can move time forward without waiting; an empty function brings
// back the real clock.
void SetTickSource(std::function<qint64()> source);

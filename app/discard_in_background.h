#pragma once

#include <QThreadPool>

#include <type_traits>
#include <utility>

// Hands a large container to a pooled thread to be freed there, leaving `value` empty. Freeing the
// records or predictions of a hundred thousand documents, a dozen strings each, held the window for
// tens of milliseconds. Parts of it may still be shared with what stays here: their counts are atomic.
template<typename T> void discard_in_background(T& value)
{
    if (value.isEmpty())
        return;
    QThreadPool::globalInstance()->start([doomed = std::exchange(value, T())]() mutable { doomed = T(); });
}

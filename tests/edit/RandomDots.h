#pragma once

#include "bitimage/BitImage.h"

#include <QRandomGenerator>

namespace EditTest {

// Black and white dots at random, the same for the same seed.
inline BitImage randomDots(int width, int height, quint32 seed)
{
    BitImage dots(width, height);
    QRandomGenerator random(seed);
    for (char& byte : dots.columns)
        byte = char(random.bounded(256));
    return dots;
}

} // namespace EditTest

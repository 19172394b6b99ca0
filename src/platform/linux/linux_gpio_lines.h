// Named GPIO lines through the board's system files "<root>/<name>/value".
#pragma once

#include <memory>
#include <string>

#include "platform/gpio_lines.h"

std::unique_ptr<GpioLines> OpenLinuxGpioLines(const std::string& root);

// The SPI-slave sample-stream devices of the board's two driver generations.
#pragma once

#include <memory>
#include <string>

#include "platform/device_error.h"
#include "platform/sample_stream_device.h"

std::unique_ptr<SampleStreamDevice> OpenLinuxSampleStream(const std::string& path,
                                                          SampleStreamKind kind,
                                                          DeviceError* error);

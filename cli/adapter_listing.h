// SPDX-License-Identifier: MIT
// The adapters as `qmb520 interfaces` prints them: a table, or JSON.
#pragma once

#include <string>
#include <vector>

#include "platform/adapters.h"

std::string FormatAdapterTable(const std::vector<qmb::net::Adapter>& adapters);
std::string FormatAdapterJson(const std::vector<qmb::net::Adapter>& adapters);

#pragma once

#include <cstddef>

// Whether a saved state's text is safe to hand to the framework's XML parser.
bool isScreenedXmlText (const char* text, size_t length) noexcept;

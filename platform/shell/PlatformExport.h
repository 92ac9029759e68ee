#pragma once
// The library is built with hidden visibility; these symbols are the ones the app and the plug-ins share.
#define TAVRIN_PLATFORM_API __attribute__((visibility("default")))

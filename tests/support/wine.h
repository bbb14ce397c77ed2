#pragma once

// Whether the test runs under Wine rather than on Windows itself. Wine keeps Windows' rules but
// stores files on the host's file system, whose limits (255 bytes to a name) can differ.
bool running_under_wine();

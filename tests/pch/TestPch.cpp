// Carries the test programs' precompiled header (see tests/CMakeLists.txt);
// it has no tests of its own.

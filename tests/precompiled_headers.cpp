// The one file of the target that precompiles the suites' common headers
// (tests/CMakeLists.txt); it has nothing of its own.

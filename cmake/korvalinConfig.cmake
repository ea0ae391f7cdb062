# The CMake package of an installed korvalin: the header-only Q-format
# arithmetic as korvalin::qmath (qmath/qmath.h, C++20).
include(${CMAKE_CURRENT_LIST_DIR}/korvalinTargets.cmake)

# The CMake package of an installed korvalin: the header-only Q-format
# arithmetic as korvalin::qmath (qmath/qmath.h, C++20), and the controller
# step in portable C99 as korvalin::pid_c (korvalin/korvalin_pid.h, a static
# library; the project enables C).
include(${CMAKE_CURRENT_LIST_DIR}/korvalinTargets.cmake)

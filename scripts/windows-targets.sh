# The two Windows builds, for the scripts that build, test and package them
# (sourced). windows_target NAME sets, for win32 or win64:
#   WINDOWS_TARGET  the name, also the build folder's suffix (build-win64/)
#   MINGW           the mingw-w64 triple; MINGW_PACKAGE its Debian compiler package
#   TOOLCHAIN       the toolchain file in cmake/
#   MODULE_FILE     the module's file name
#   PE_FORMAT       objdump's name of the image format; PE_MAGIC the optional header's
#   FILE_MACHINE    what file(1) says of the machine
#   WINE_PACKAGES   the Debian packages wine needs to run the build's programs
#   WINEARCH        the wine prefix's architecture
windows_target() {
  WINDOWS_TARGET="$1"
  case "$1" in
    win32)
      MINGW=i686-w64-mingw32 MINGW_PACKAGE=g++-mingw-w64-i686 TOOLCHAIN=mingw-i686
      MODULE_FILE=korvalin.mexw32 PE_FORMAT=pei-i386 PE_MAGIC='(PE32)' FILE_MACHINE='PE32 executable (DLL).*Intel 80386'
      WINE_PACKAGES=(wine wine32:i386) WINEARCH=win32 ;;
    win64)
      MINGW=x86_64-w64-mingw32 MINGW_PACKAGE=g++-mingw-w64-x86-64 TOOLCHAIN=mingw-x86_64
      MODULE_FILE=korvalin.mexw64 PE_FORMAT=pei-x86-64 PE_MAGIC='(PE32+)' FILE_MACHINE='PE32+ executable (DLL).*x86-64'
      WINE_PACKAGES=(wine wine64) WINEARCH=win64 ;;
    *) return 1 ;;
  esac
  export WINEARCH
}

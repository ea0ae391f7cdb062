// What both Octave host functions do around their work: a C++ fault of the
// host becomes an Octave error with its identifier, and Octave's own errors
// pass through untouched.
#pragma once

#include <exception>
#include <new>

#include <mex.h>
#include <octave/quit.h>

#include "octave/host/block_session.h"

namespace korvalin::octave_host {

// Runs work(); an ArgumentError, a BlockFailure or any other C++ fault of
// the host is raised as an Octave error. Every object work() made has been
// released by then: the raise comes after the stack has unwound to here.
template <typename Work>
void runHostFunction(Work &&work) {
  try {
    work();
    return;
  } catch (const octave::execution_exception &) {
    throw;  // an Octave error, such as a warning the user turned into one
  } catch (const HandleError &error) {
    mexErrMsgIdAndTxt(kHandleErrorId, "%s", error.what());
  } catch (const ArgumentError &error) {
    mexErrMsgIdAndTxt(kArgumentErrorId, "%s", error.what());
  } catch (const BlockFailure &error) {
    // Warnings the block gave before the error are the user's to see.
    showWarnings(error.warnings());
    mexErrMsgIdAndTxt(identifierOf(error), "%s", error.what());
  } catch (const std::bad_alloc &) {
    mexErrMsgIdAndTxt(kHostErrorId, "out of memory");
  } catch (const std::exception &error) {
    mexErrMsgIdAndTxt(kHostErrorId, "%s", error.what());
  }
}

}  // namespace korvalin::octave_host

% KORVALIN_RUN  Run the fixed-point PID block korvalin over whole signals.
%
%   [y, state, info] = korvalin_run(params, r, fb, name, value, ...)
%
% Loads the module korvalin.mex (the file beside this function unless
% 'Module' says otherwise), registers one block instance, propagates its
% ports, starts it and calls mdlOutputs once per row of r and fb, exactly as
% the native simulation engine does; then terminates the block.
%
% Arguments
%   params  struct with the six dialog parameters, by name: Kp (proportional
%           gain), Ki (integral gain: the integral adds Ki times the
%           proportional term per step), Ksat (saturation-correction gain),
%           Kd (derivative gain), OutLow and OutHigh (output limits). The block
%           reads each value's first real element, element (1,1): of a sparse
%           array the element it stands for, 0 when it is not stored. It
%           refuses an empty one.
%   r, fb   N-by-W full matrices, one row per step and one column per signal
%           element: the reference and the feedback. Real values (double),
%           rounded to the nearest value of the input's Q format (a half away
%           from zero), or int32 stored integers with 'Raw', true. A real
%           value outside the Q format's range, a NaN, or a sparse matrix is
%           an error.
%
% Options (name-value pairs, names in any case)
%   'Raw'              false (default): signals are real values; true: int32
%                      stored integers in and out (a value v stands for v * 2^-q).
%   'FractionLength'   q of the signed 32-bit fixed-point type the host
%                      proposes on input port 0; default 24 (Q24: -128 to
%                      127.99999994, steps of 2^-24).
%   'Dispatch'         'direct' (default): the host calls the block's methods
%                      through its method table; 'flags': through mexFunction.
%   'DataTypeOverride' 'use-local' (default), 'force-off', 'true-doubles' or
%                      'true-singles': the model's Data Type Override setting.
%   'BlockPath'        the block's path in messages; default 'untitled/PID Controller'.
%   'Module'           the module file to load; the empty text is refused. It
%                      must be a block module: it exports mexFunction and
%                      imports none of the host services that would outlive
%                      the call (mexAtExit, mexLock, persistent storage, host
%                      code, the workspace); another file is refused with
%                      korvalin:hostError before any of it runs.
%
% Results
%   y       N-by-W output, real values (or int32 with 'Raw', true).
%   state   struct of the work vectors after each step, each N-by-W:
%           prev (PREV_OUT), ui (UI_REG3), ud (UD_REG3).
%   info    struct: FractionLength (the output's q), Q (the six parameters
%           as the stored integers the block computes with), Effective (the
%           same as real values), Warnings (cell of the block's warnings),
%           Analysis: the simulator's analysis of the run, with the fields
%           of korvalin-sim's --report (docs/fixed-point-insight.md):
%           parameters, total_wraps, first_wrap, headroom (bits, the largest
%           value and where, signals_fit_up_to, ...) and elements(k), each
%           with wraps per place (count, first, last step), limits (steps
%           and longest runs at each limit) and ranges per signal; null is
%           [], a list of records a struct array, and integers are doubles.
%           Analysis is [] when the parameters are not six real scalars or
%           the inputs not as wide as the output. It costs more than the
%           run, so only [y, state, info] computes it. The fraction-length
%           advice is not checked by running here: korvalin-sim's is.
%
% Errors and warnings
%   A refusal of the block is an error with identifier korvalin:blockError
%   and the engine's message "error in '<path>' (<method>): <text>"; a fault
%   in the arguments has identifier korvalin:badArgument and names the
%   argument; a module that does not load, korvalin:hostError. A warning of
%   the block is shown once, with identifier korvalin:blockWarning:
%   warning('off', 'korvalin:blockWarning') silences it.
%
% Example: a step of the reference against a constant feedback
%   p = struct('Kp', 0.5, 'Ki', 0.1, 'Ksat', 0, 'Kd', 0, 'OutLow', -1, 'OutHigh', 1);
%   r = ones(50, 1);  fb = zeros(50, 1);
%   [y, state] = korvalin_run(p, r, fb);
%   plot(0:49, y, 0:49, state.ui);
%
% See also korvalin_block.

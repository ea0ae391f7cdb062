% KORVALIN_BLOCK  Step the fixed-point PID block korvalin from Octave, one
% step per call, to close a loop around it in a script.
%
%   h = korvalin_block('create', params, width, name, value, ...)
%   y = korvalin_block('step', h, r, fb)
%   s = korvalin_block('state', h)
%   korvalin_block('terminate', h)
%   handles = korvalin_block('list')
%
% 'create' loads the module korvalin.mex (beside this function unless
% 'Module' says otherwise), registers a block instance with width elements
% per signal, propagates its ports and starts it; h is its handle, a uint64
% scalar. params is the struct of dialog parameters Kp, Ki, Ksat, Kd, OutLow
% and OutHigh, and the options are those of korvalin_run: 'Raw',
% 'FractionLength', 'Dispatch', 'DataTypeOverride', 'BlockPath', 'Module'.
%
% 'step' gives the block the reference r and the feedback fb, vectors of
% width elements (real values, or int32 stored integers with 'Raw', true),
% runs one mdlOutputs and returns this step's output y as a column.
%
% 'state' returns the work vectors after the last step: s.prev (PREV_OUT),
% s.ui (UI_REG3), s.ud (UD_REG3), columns of width elements.
%
% 'terminate' ends the block and frees everything it holds; its handle is
% dead from then on. 'list' gives the handles of the live blocks. Clearing
% the function (clear functions, clear korvalin_block) or leaving Octave
% terminates every live block. A handle is never given twice while Octave
% runs, also across clearings: a handle from before one stays dead.
%
% A handle that is unknown, terminated or not a uint64 scalar is an error
% with identifier korvalin:badHandle; other errors and warnings are those of
% korvalin_run (korvalin:blockError, korvalin:badArgument,
% korvalin:blockWarning).
%
% Example: a first-order plant x(k+1) = a x(k) + b u(k) in closed loop
%   p = struct('Kp', 0.6, 'Ki', 0.08, 'Ksat', 0.5, 'Kd', 0.2, 'OutLow', -1.5, 'OutHigh', 1.5);
%   h = korvalin_block('create', p, 1);
%   a = 1 - 1/8;  b = 2/8;  x = 0;  y = zeros(120, 1);
%   for k = 1:120
%     y(k) = korvalin_block('step', h, 0.75, x);
%     x = a * x + b * y(k);
%   end
%   korvalin_block('terminate', h);
%
% See also korvalin_run.

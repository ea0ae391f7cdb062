% KORVALIN  The fixed-point PID block korvalin as a MEX level-2 S-function.
%
%   sizes = korvalin([], [], [], 0)
%   sizes = korvalin([], [], [], 0, Kp, Ki, Ksat, Kd, OutLow, OutHigh)
%
% Called from the command line with FLAG 0 (the fourth argument), the module
% answers with its 38-by-1 sizes vector, as a host asks for it before
% placing the block: element 7 (counted from 0) is the number of dialog
% parameters, 6; element 19 the interface version, 5200229; element 23 the
% options word. Any other flag is an error. Its other calls come from a host
% that registers and runs block instances.
%
% To run the block in Octave, use the host functions beside this module:
% korvalin_run over whole signals, korvalin_block one step at a time.
%
% See also korvalin_run, korvalin_block.

% Runs korvalin_host_suite and exits with its verdict:
%   octave-cli --norc --no-history run_korvalin_host_suite.m OCTAVE_DIR SIM NATIVE_MODULE
% Exit status 0: every check passed; 1: a check failed; 2: the suite did not
% run to its end. Every failure prints a line that begins "FAIL: ".

status = 2;
try
  arguments = argv();
  addpath(fileparts(mfilename('fullpath')));
  failures = korvalin_host_suite(arguments{1}, arguments{2}, arguments{3});
  status = double(failures > 0);
catch err
  fprintf('FAIL: the suite stopped: %s\n', err.message);
end
exit(status);

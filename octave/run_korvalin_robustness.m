% Runs korvalin_robustness on a built module and exits with its verdict:
%   octave-cli --norc --no-history run_korvalin_robustness.m MODULE_FILE
% Exit status 0: every call behaved; 1: a call did not; 2: the run did not
% reach its end. A crash of Octave ends it with Octave's own status.

status = 2;
try
  arguments = argv();
  addpath(fileparts(mfilename('fullpath')));
  failures = korvalin_robustness(arguments{1});
  status = double(failures > 0);
catch err
  fprintf('FAIL: the robustness run stopped: %s\n', err.message);
end
exit(status);

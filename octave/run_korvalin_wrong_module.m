% A module that is not a block, given as 'Module', is refused before any of
% it runs, and Octave clears its functions and exits cleanly afterwards:
%   octave-cli --norc --no-history run_korvalin_wrong_module.m OCTAVE_DIR
% The host functions themselves are such files: each exports mexFunction but
% imports host services a block may not use; korvalin_block registers an exit
% hook with Octave, which would be left pointing into the unloaded file. Exit status 0: every check passed and Octave left in one
% piece; 1: a check failed; 2: the script did not run to its end; a crash
% ends the process with its signal's status.

status = 2;
try
  arguments = argv();
  folder = arguments{1};
  addpath(folder);
  p = struct('Kp', 0.5, 'Ki', 0, 'Ksat', 0, 'Kd', 0, 'OutLow', -1, 'OutHigh', 1);
  failures = 0;
  % {file, the service its refusal names}
  wrong = {fullfile(folder, 'korvalin_block.mex'), 'mexAtExit'; fullfile(folder, 'korvalin_run.mex'), 'mexMakeArrayPersistent'};
  calls = {@(m) korvalin_run(p, 1, 0, 'Module', m), @(m) korvalin_block('create', p, 1, 'Module', m)};
  for i = 1:size(wrong, 1)
    for c = 1:numel(calls)
      try
        calls{c}(wrong{i, 1});
        fprintf('FAIL: %s was loaded as a module\n', wrong{i, 1});
        failures = failures + 1;
      catch err
        if ~strcmp(err.identifier, 'korvalin:hostError') || isempty(strfind(err.message, ['a block may not use: ' wrong{i, 2}]))
          fprintf('FAIL: %s: %s (%s)\n', wrong{i, 1}, err.message, err.identifier);
          failures = failures + 1;
        end
      end
      clear functions;
    end
  end
  % The right module still runs after the refusals and the clearing.
  if korvalin_run(p, 1, 0) ~= 0.5
    fprintf('FAIL: the module beside the host functions no longer runs\n');
    failures = failures + 1;
  end
  clear functions;
  status = double(failures > 0);
catch err
  fprintf('FAIL: the script stopped: %s\n', err.message);
end
exit(status);

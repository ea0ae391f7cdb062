% Times the host functions in Octave (./dev octave bench):
%   octave-cli --norc --no-history octave/korvalin_host_bench.m build/octave
% Prints, per dispatch mode and width, the cost of one korvalin_block('step')
% call and of one step inside korvalin_run, in microseconds, then the cost of
% one step of korvalin_run at width 4096 over 100 and over 1000 steps: each
% the best of five repetitions, so that other load on the machine counts as
% little as it can.

arguments = argv();
if isempty(arguments)
  octave_dir = fullfile(fileparts(mfilename('fullpath')), '..', 'build', 'octave');
else
  octave_dir = arguments{1};
end
addpath(octave_dir);
p = struct('Kp', 0.6, 'Ki', 0.08, 'Ksat', 0.5, 'Kd', 0.2, 'OutLow', -1.5, 'OutHigh', 1.5);
repetitions = 5;
calls = 20000;
steps = 200000;

function best = best_of(repetitions, work)
  best = inf;
  for i = 1:repetitions
    start = tic();
    work();
    best = min(best, toc(start));
  end
end

function list_calls(calls)
  for k = 1:calls
    korvalin_block('list');
  end
end

function step_calls(h, r, fb, calls)
  for k = 1:calls
    y = korvalin_block('step', h, r, fb);
  end
end

% The floor: a call of a host function that does nearly nothing.
floor_us = best_of(repetitions, @() list_calls(calls)) / calls * 1e6;
printf('Octave %s, %d calls, %d steps, best of %d\n\n', version(), calls, steps, repetitions);
printf('korvalin_block(''list''), a call that does nearly nothing: %.2f us\n\n', floor_us);
printf('| dispatch | width | korvalin_block step call (us) | korvalin_run per step (us) |\n');
printf('|---|---:|---:|---:|\n');
for dispatch = {'direct', 'flags'}
  for width = [1 8]
    h = korvalin_block('create', p, width, 'Dispatch', dispatch{1});
    r = 0.75 * ones(width, 1);
    fb = 0.25 * ones(width, 1);
    step_s = best_of(repetitions, @() step_calls(h, r, fb, calls));
    korvalin_block('terminate', h);
    R = 0.75 * ones(steps, width);
    FB = 0.25 * ones(steps, width);
    run_s = best_of(repetitions, @() korvalin_run(p, R, FB, 'Dispatch', dispatch{1}));
    printf('| %s | %d | %.2f | %.4f |\n', dispatch{1}, width, step_s / calls * 1e6, run_s / steps * 1e6);
  end
end

% korvalin_run at a wide block: the cost per step for two numbers of steps,
% with real values and with stored integers ('Raw'), beside Octave itself
% converting stored integers into four new matrices of doubles of the
% results' shape (the results' own memory traffic, without a block); the
% engine's own step at this width is korvalin-bench's engine/direct/4096.
function four_results(stored)
  for k = 1:4
    y = double(stored);
  end
end

width = 4096;
printf('\n| width | steps | korvalin_run per step, real values (us) | with ''Raw'', true (us) | four results written by Octave (us) |\n');
printf('|---:|---:|---:|---:|---:|\n');
for wide_steps = [100 1000]
  R = 0.75 * ones(wide_steps, width) + rand(wide_steps, width) * 0.01;
  FB = 0.25 * ones(wide_steps, width);
  RI = int32(R * 2^24);
  FBI = int32(FB * 2^24);
  real_s = best_of(repetitions, @() korvalin_run(p, R, FB));
  raw_s = best_of(repetitions, @() korvalin_run(p, RI, FBI, 'Raw', true));
  memory_s = best_of(repetitions, @() four_results(RI));
  printf('| %d | %d | %.2f | %.2f | %.2f |\n', width, wide_steps, real_s / wide_steps * 1e6, raw_s / wide_steps * 1e6, ...
         memory_s / wide_steps * 1e6);
end

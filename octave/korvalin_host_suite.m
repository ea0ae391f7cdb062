function failures = korvalin_host_suite(octave_dir, sim, native_module)
% KORVALIN_HOST_SUITE  The host functions korvalin_run and korvalin_block in
% GNU Octave: the engine, built against Octave's MEX interface, drives the
% module korvalin.mex that Octave loads, with Octave's arrays, errors and
% warnings. Results are compared bit for bit with korvalin-sim, which runs
% the native module in the stand-in host. Prints a line for each failed
% check and returns how many failed.
%
%   octave_dir     build/octave: korvalin.mex, korvalin_run.mex, korvalin_block.mex
%   sim            the korvalin-sim program
%   native_module  the native module korvalin-sim loads

  addpath(octave_dir);
  failures = 0;
  for name = {'korvalin_run', 'korvalin_block'}
    if exist(name{1}) ~= 3
      fprintf('FAIL: %s is not a MEX function on the path (%s)\n', name{1}, which(name{1}));
      failures = failures + 1;
    end
  end
  if failures > 0
    return;
  end
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() remove_directory(work));

  failures = failures + check_two_element_example();
  failures = failures + check_against_simulator(sim, native_module, work);
  failures = failures + check_real_values_as_stored_integers();
  failures = failures + check_closed_loop(sim, native_module, work);
  failures = failures + check_analysis_against_report(sim, native_module, work);
  failures = failures + check_block_errors();
  failures = failures + check_override_warning();
  failures = failures + check_argument_faults();
  failures = failures + check_sparse_parameters();
  failures = failures + check_error_boundary(octave_dir, work);
  failures = failures + check_cycles_keep_memory();
  failures = failures + check_clear_functions_ends_blocks(octave_dir);
  if failures == 0
    fprintf('korvalin host functions under Octave %s: all checks passed\n', version());
  else
    fprintf('korvalin host functions under Octave %s: %d checks failed\n', version(), failures);
  end
end

function remove_directory(path)
  confirm_recursive_rmdir(false, 'local');
  rmdir(path, 's');
end

function n = report(what, detail)
  fprintf('FAIL: %s: %s\n', what, detail);
  n = 1;
end

function n = expect_equal(what, got, expected)
  n = 0;
  if ~isequal(class(got), class(expected)) || ~isequal(got, expected)
    n = report(what, sprintf('got %s %s, expected %s %s', class(got), mat2str(got), class(expected), mat2str(expected)));
  end
end

% Equal values, structs field by field; real numbers to within the last few
% bits, since jsondecode does not read every decimal text to the nearest double.
function same = same_values(a, b)
  if isstruct(a) && isstruct(b)
    same = isequal(size(a), size(b)) && isempty(setxor(fieldnames(a), fieldnames(b)));
    names = fieldnames(a);
    for i = 1:numel(a)
      for f = 1:numel(names)
        same = same && same_values(a(i).(names{f}), b(i).(names{f}));
      end
    end
  elseif isnumeric(a) && isnumeric(b) && isequal(size(a), size(b))
    same = all(abs(double(a(:)) - double(b(:))) <= 8 * eps(max(abs(double(a(:))), abs(double(b(:))))));
  else
    same = isequal(a, b);
  end
end

% same_values, showing both when they differ.
function n = expect_same(what, got, expected)
  n = 0;
  if ~same_values(got, expected)
    n = report(what, sprintf('got\n%s\nexpected\n%s', disp(got), disp(expected)));
  end
end

function p = params_of(v)
  p = struct('Kp', v(1), 'Ki', v(2), 'Ksat', v(3), 'Kd', v(4), 'OutLow', v(5), 'OutHigh', v(6));
end

% Two elements, three steps at Q24, the same inputs at every step: element 1
% lies above the upper limit, so its integral term carries the saturation
% correction; the derivative term falls to 0 once the proportional term
% stops changing.
function failures = check_two_element_example()
  failures = 0;
  p = params_of([0.5 0.25 0.125 0.0625 -1 1]);
  r = int32(repmat([16777216 50331648], 3, 1));
  fb = int32(repmat([4194304 0], 3, 1));
  y = int32([6291456 16777216; 8257536 16777216; 9437184 16777216]);
  ui = int32([1572864 5242880; 3145728 9633792; 4718592 13672448]);
  ud = int32([393216 1572864; 0 0; 0 0]);
  prev = int32(repmat([6291456 25165824], 3, 1));
  for dispatch = {'direct', 'flags'}
    what = sprintf('two elements, three steps at Q24, %s dispatch', dispatch{1});
    [gy, gs, info] = korvalin_run(p, r, fb, 'Raw', true, 'Dispatch', dispatch{1});
    failures = failures + expect_equal([what ', raw y'], gy, y);
    failures = failures + expect_equal([what ', raw UI_REG3'], gs.ui, ui);
    failures = failures + expect_equal([what ', raw UD_REG3'], gs.ud, ud);
    failures = failures + expect_equal([what ', raw PREV_OUT'], gs.prev, prev);
    failures = failures + expect_equal([what ', fraction length'], info.FractionLength, 24);
    failures = failures + expect_equal([what ', effective Ki'], info.Q.Ki, int32(4194304));
    failures = failures + expect_equal([what ', warnings'], numel(info.Warnings), 0);
    % The same run in real values: 1 and 3 against 0.25 and 0.
    [ry, rs] = korvalin_run(p, repmat([1 3], 3, 1), repmat([0.25 0], 3, 1), 'Dispatch', dispatch{1});
    failures = failures + expect_equal([what ', real y'], ry, double(y) / 2^24);
    failures = failures + expect_equal([what ', real UI_REG3'], rs.ui, double(ui) / 2^24);
    % Stepwise, the same bits.
    h = korvalin_block('create', p, 2, 'Raw', true, 'Dispatch', dispatch{1});
    for k = 1:3
      sy = korvalin_block('step', h, r(k, :)', fb(k, :)');
      failures = failures + expect_equal(sprintf('%s, korvalin_block step %d', what, k), sy, y(k, :)');
    end
    s = korvalin_block('state', h);
    failures = failures + expect_equal([what ', korvalin_block state'], [s.prev s.ui s.ud], [prev(3, :)' ui(3, :)' ud(3, :)']);
    korvalin_block('terminate', h);
  end
end

function text = real_text(x)
  text = sprintf('%.17g', x);
end

% korvalin-sim's output CSV as a matrix, without its header row.
function values = read_csv(file)
  values = dlmread(file, ',', 1, 0);
end

% Random parameters, widths, fraction lengths and raw inputs over the whole
% int32 range, through korvalin_run here and through korvalin-sim --raw
% --state natively: every output and state word the same, in both modes.
function failures = check_against_simulator(sim, native_module, work)
  failures = 0;
  rand('seed', 20261218);
  randn('seed', 20261218);
  input_file = fullfile(work, 'in.csv');
  output_file = fullfile(work, 'out.csv');
  for scenario = 1:10
    width = randi(5);
    steps = randi(40);
    q = randi([8 29]);
    limit = 2^(30 - q);
    gains = (rand(1, 4) - 0.3) * 2;
    low = -rand() * limit;
    high = rand() * limit;
    v = [gains low high];
    if mod(scenario, 3) == 0
      r = int32(randi([-2^31, 2^31 - 1], steps, width));
      fb = int32(randi([-2^31, 2^31 - 1], steps, width));
    else
      r = int32(round(randn(steps, width) * 2^q));
      fb = int32(round(randn(steps, width) * 2^q));
    end
    header = [sprintf('r%d,', 0:width - 1) sprintf('fb%d,', 0:width - 1)];
    fid = fopen(input_file, 'w');
    fprintf(fid, '%s\n', header(1:end - 1));
    fclose(fid);
    dlmwrite(input_file, double([r fb]), '-append', 'precision', '%d');
    for dispatch = {'direct', 'flags'}
      what = sprintf('random scenario %d (width %d, %d steps, Q%d, %s dispatch)', scenario, width, steps, q, dispatch{1});
      command = sprintf(['"%s" --module "%s" --raw --state --input "%s" --output "%s" --fraction-length %d ' ...
                         '--dispatch %s --kp %s --ki %s --ksat %s --kd %s --out-low %s --out-high %s'], ...
                        sim, native_module, input_file, output_file, q, dispatch{1}, real_text(v(1)), ...
                        real_text(v(2)), real_text(v(3)), real_text(v(4)), real_text(v(5)), real_text(v(6)));
      [status, text] = system(command);
      if status ~= 0
        failures = failures + report(what, sprintf('korvalin-sim failed (%d): %s', status, text));
        continue;
      end
      expected = read_csv(output_file);
      [y, s] = korvalin_run(params_of(v), r, fb, 'Raw', true, 'FractionLength', q, 'Dispatch', dispatch{1});
      got = double([y s.prev s.ui s.ud]);
      failures = failures + expect_equal([what ', y and state'], got, expected(:, 2:end));
    end
  end
end

% info.Analysis is the simulator's report record: over the same stored
% integers, korvalin-sim --raw --report gives the same wrap-arounds per place,
% limits, ranges and headroom, element by element.
function failures = check_analysis_against_report(sim, native_module, work)
  failures = 0;
  rand('seed', 20261219);
  input_file = fullfile(work, 'analysis.csv');
  report_file = fullfile(work, 'analysis.json');
  width = 3;
  steps = 30;
  q = 20;
  v = [1.5 0.4 0.2 0.8 -500 500];
  % Large inputs, so that the error, the sum and the integral wrap.
  r = int32(randi([-2^31, 2^31 - 1], steps, width));
  fb = int32(randi([-2^31, 2^31 - 1], steps, width));
  header = [sprintf('r%d,', 0:width - 1) sprintf('fb%d,', 0:width - 1)];
  fid = fopen(input_file, 'w');
  fprintf(fid, '%s\n', header(1:end - 1));
  fclose(fid);
  dlmwrite(input_file, double([r fb]), '-append', 'precision', '%d');
  command = sprintf(['"%s" --module "%s" --raw --input "%s" --output /dev/null --report "%s" --fraction-length %d ' ...
                     '--kp %s --ki %s --ksat %s --kd %s --out-low %s --out-high %s'], ...
                    sim, native_module, input_file, report_file, q, real_text(v(1)), real_text(v(2)), ...
                    real_text(v(3)), real_text(v(4)), real_text(v(5)), real_text(v(6)));
  [status, text] = system(command);
  if status ~= 0
    failures = report('analysis', sprintf('korvalin-sim failed (%d): %s', status, text));
    return;
  end
  expected = jsondecode(fileread(report_file));
  [~, ~, info] = korvalin_run(params_of(v), r, fb, 'Raw', true, 'FractionLength', q);
  got = info.Analysis;
  if ~isstruct(got)
    failures = report('analysis', 'info.Analysis is not a struct');
    return;
  end
  failures = failures + expect_same('analysis: total wraps', got.total_wraps, expected.total_wraps);
  if expected.total_wraps == 0
    failures = failures + report('analysis', 'the scenario does not wrap; it must, to test the counts');
  end
  failures = failures + expect_same('analysis: first wrap', got.first_wrap, expected.first_wrap);
  for field = {'bits', 'largest_raw', 'largest_where', 'largest_step', 'largest_element', 'signals_fit_up_to', ...
               'parameters_fit_up_to', 'margin_bits'}
    failures = failures + expect_same(['analysis: headroom ' field{1}], got.headroom.(field{1}), ...
                                       expected.headroom.(field{1}));
  end
  for i = 1:numel(got.parameters)
    failures = failures + expect_same(sprintf('analysis: parameter %d', i), got.parameters(i), expected.parameters(i));
  end
  failures = failures + expect_same('analysis: elements', numel(got.elements), width);
  for e = 1:min(width, numel(got.elements))
    for part = {'wraps', 'limits', 'ranges'}
      failures = failures + expect_same(sprintf('analysis: element %d %s', e - 1, part{1}), ...
                                         got.elements(e).(part{1}), expected.elements(e).(part{1}));
    end
  end
end

% Real-valued signals give the run on their stored integers, rounded half
% away from zero, and results of stored integer times 2^-q: random values
% and exact halves of the last bit, over step counts on both sides of the
% run's blocks of rows.
function failures = check_real_values_as_stored_integers()
  failures = 0;
  rand('seed', 20261219);
  for scenario = 1:12
    width = randi(5);
    steps = randi(40);
    q = randi([8 29]);
    limit = 2^(30 - q);
    v = [(rand(1, 4) - 0.3) * 2, -rand() * limit, rand() * limit];
    r = (rand(steps, width) - 0.5) * limit;
    fb = (randi([-2^20, 2^20], steps, width) + 0.5) * 2^-q;
    stored_r = int32(round(r * 2^q));
    stored_fb = int32(round(fb * 2^q));
    what = sprintf('real values as stored integers, scenario %d (width %d, %d steps, Q%d)', scenario, width, steps, q);
    [y, s] = korvalin_run(params_of(v), r, fb, 'FractionLength', q);
    [ry, rs] = korvalin_run(params_of(v), stored_r, stored_fb, 'Raw', true, 'FractionLength', q);
    failures = failures + expect_equal([what ', y and state'], [y s.prev s.ui s.ud], ...
                                       double([ry rs.prev rs.ui rs.ud]) * 2^-q);
  end
end

% A closed loop written here: a first-order plant x' = a x + b u in the same
% double arithmetic as korvalin-sim's (a = 1 - 1/tau, b = gain/tau), the
% feedback the plant's output and the plant's input the block's output, as
% real values. The bits are korvalin-sim's closed loop's.
function failures = check_closed_loop(sim, native_module, work)
  failures = 0;
  gain = 2;
  tau = 8;
  steps = 120;
  reference = 0.75;
  p = params_of([0.6 0.08 0.5 0.2 -1.5 1.5]);
  output_file = fullfile(work, 'loop.csv');
  command = sprintf(['"%s" --module "%s" --raw --steps %d --plant first-order:gain=%s,tau=%s --reference %s ' ...
                     '--kp 0.6 --ki 0.08 --ksat 0.5 --kd 0.2 --out-low -1.5 --out-high 1.5 --output "%s"'], ...
                    sim, native_module, steps, real_text(gain), real_text(tau), real_text(reference), output_file);
  [status, text] = system(command);
  if status ~= 0
    failures = report('closed loop', sprintf('korvalin-sim failed (%d): %s', status, text));
    return;
  end
  expected = read_csv(output_file);   % step, y0, r0, fb0
  for dispatch = {'direct', 'flags'}
    a = 1 - 1 / tau;
    b = gain / tau;
    x = 0;
    h = korvalin_block('create', p, 1, 'Dispatch', dispatch{1});
    y = zeros(steps, 1);
    fb = zeros(steps, 1);
    for k = 1:steps
      fb(k) = x;
      y(k) = korvalin_block('step', h, reference, x);
      x = a * x + b * y(k);
    end
    korvalin_block('terminate', h);
    what = sprintf('closed loop in Octave, %s dispatch', dispatch{1});
    failures = failures + expect_equal([what ', y'], y * 2^24, expected(:, 2));
    failures = failures + expect_equal([what ', fb'], round(fb * 2^24), expected(:, 4));
  end
end

% The block's refusals become Octave errors whose message is the engine's
% and whose identifier is korvalin:blockError, from either function.
function failures = check_block_errors()
  failures = 0;
  p = params_of([0.5 0.25 0.125 0.0625 -1 1]);
  empty_ki = p;
  empty_ki.Ki = [];
  prefix = 'error in ''untitled/PID Controller'' ';
  % {what, call, text the message ends with}
  cases = {
    'unequal widths', @() korvalin_run(p, ones(3, 2), ones(3, 3)), ...
        [prefix '(mdlSetWorkWidths): The reference, the feedback and the output must have the same width; ' ...
         'input port 0 has width 2, input port 1 has width 3 and output port 0 has width 3.']
    'fraction length 30', @() korvalin_run(p, ones(3, 1), ones(3, 1), 'FractionLength', 30), ...
        [prefix '(mdlSetInputPortDataType): The input fraction length has to be between 1 and 29 (inclusive)']
    'fraction length 30, stepwise', @() korvalin_block('create', p, 1, 'FractionLength', 30, 'Dispatch', 'flags'), ...
        [prefix '(mdlSetInputPortDataType): The input fraction length has to be between 1 and 29 (inclusive)']
    'an empty parameter', @() korvalin_run(empty_ki, ones(3, 1), ones(3, 1)), ...
        [prefix '(mdlSetWorkWidths): Dialog parameter Ki (position 2) is empty; it must hold a real number.']
    'an empty parameter, stepwise', @() korvalin_block('create', empty_ki, 4), ...
        [prefix '(mdlSetWorkWidths): Dialog parameter Ki (position 2) is empty; it must hold a real number.']
  };
  live = korvalin_block('list');
  for i = 1:size(cases, 1)
    failures = failures + expect_error(cases{i, 1}, cases{i, 2}, 'korvalin:blockError', cases{i, 3}, true);
  end
  failures = failures + expect_equal('no block is left live by a refused create', korvalin_block('list'), live);
end

% Runs call; it must raise an error with the identifier whose message ends
% with text (exactly, after the name of the function) or contains it.
function n = expect_error(what, call, identifier, text, whole)
  n = 0;
  try
    call();
  catch err
    ok_text = ~isempty(strfind(err.message, text));
    if whole
      ok_text = any(strcmp(err.message, {['korvalin_run: ' text], ['korvalin_block: ' text]}));
    end
    if ~strcmp(err.identifier, identifier) || ~ok_text
      n = report(what, sprintf('raised "%s" (%s), expected %s with "%s"', err.message, err.identifier, identifier, text));
    end
    return;
  end
  n = report(what, 'raised no error');
end

% The Data Type Override warning is an Octave warning with its own
% identifier, shown once for the block however many steps run, and a
% user can turn it off by that identifier.
function failures = check_override_warning()
  failures = 0;
  p = params_of([0.5 0.25 0 0 -1 1]);
  needle = 'the Data Type Override setting of the Fixed-Point Settings interface has been ignored';
  lastwarn('');
  shown = evalc('korvalin_run(p, ones(5, 2), zeros(5, 2), ''DataTypeOverride'', ''true-doubles'');');
  failures = failures + expect_equal('override warning of korvalin_run: times shown', numel(strfind(shown, needle)), 1);
  [~, id] = lastwarn();
  failures = failures + expect_equal('override warning: identifier', id, 'korvalin:blockWarning');
  evalc('[~, ~, info] = korvalin_run(p, ones(5, 2), zeros(5, 2), ''DataTypeOverride'', ''true-singles'');');
  failures = failures + expect_equal('override warning: in info.Warnings once', numel(info.Warnings), 1);
  shown = evalc(['h = korvalin_block(''create'', p, 2, ''DataTypeOverride'', ''true-doubles''); ' ...
                 'for k = 1:5, korvalin_block(''step'', h, [1; 1], [0; 0]); end; korvalin_block(''terminate'', h);']);
  failures = failures + expect_equal('override warning of korvalin_block: times shown', numel(strfind(shown, needle)), 1);
  state = warning('off', 'korvalin:blockWarning');
  lastwarn('before', 'suite:before');
  shown = evalc('korvalin_run(p, ones(5, 2), zeros(5, 2), ''DataTypeOverride'', ''true-doubles'');');
  warning(state);
  failures = failures + expect_equal('override warning turned off: nothing shown', numel(strfind(shown, needle)), 0);
  [message, id] = lastwarn();
  failures = failures + expect_equal('override warning turned off: lastwarn untouched', {message, id}, {'before', 'suite:before'});
  % Turned into an error, it ends the create, and no block is left live.
  live = korvalin_block('list');
  state = warning('error', 'korvalin:blockWarning');
  failures = failures + expect_error('override warning turned into an error', ...
      @() korvalin_block('create', p, 2, 'DataTypeOverride', 'true-doubles'), 'korvalin:blockWarning', needle, false);
  warning(state);
  failures = failures + expect_equal('override warning as an error leaves no block', korvalin_block('list'), live);
end

function failures = check_argument_faults()
  p = params_of([0.5 0.25 0 0 -1 1]);
  missing = rmfield(p, 'Kd');
  extra = p;
  extra.Kx = 1;
  h = korvalin_block('create', p, 2);
  dead = korvalin_block('create', p, 2);
  korvalin_block('terminate', dead);
  bad = 'korvalin:badArgument';
  handle = 'korvalin:badHandle';
  % {what, call, identifier, text the message contains}
  cases = {
    'params not a struct', @() korvalin_run(1, 1, 1), bad, 'params must be a 1x1 struct'
    'params without Kd', @() korvalin_run(missing, 1, 1), bad, 'params has no field ''Kd'''
    'params with a stray field', @() korvalin_run(extra, 1, 1), bad, 'params has a field ''Kx'''
    'too few arguments', @() korvalin_run(p, 1), bad, 'korvalin_run needs params, r and fb'
    'an option without value', @() korvalin_run(p, 1, 1, 'Raw'), bad, 'name-value pairs'
    'an unknown option', @() korvalin_run(p, 1, 1, 'Speed', 2), bad, 'unknown option ''Speed'''
    'a bad dispatch mode', @() korvalin_run(p, 1, 1, 'Dispatch', 'sideways'), bad, '''Dispatch'' must be one of ''direct'', ''flags'''
    'a bad override', @() korvalin_run(p, 1, 1, 'DataTypeOverride', 'on'), bad, '''DataTypeOverride'' must be one of'
    'a fractional fraction length', @() korvalin_run(p, 1, 1, 'FractionLength', 2.5), bad, '''FractionLength'' must be an integer'
    'a block path that is no text', @() korvalin_run(p, 1, 1, 'BlockPath', 3), bad, '''BlockPath'' must be a character row vector'
    'raw r of double class', @() korvalin_run(p, 1, int32(1), 'Raw', true), bad, 'r must be an int32 matrix'
    'real fb of int32 class', @() korvalin_run(p, 1, int32(1)), bad, 'fb must be a double matrix'
    'complex r', @() korvalin_run(p, 1i, 1), bad, 'r must be a real matrix'
    'rows of r and fb differ', @() korvalin_run(p, ones(3, 1), ones(2, 1)), bad, 'r has 3, fb has 2'
    'r beyond Q24', @() korvalin_run(p, [0; 200], [0; 0]), bad, 'r(2,1) = 200 lies outside the range of Q24, -128 to 127.99999994039536'
    'fb not a number', @() korvalin_run(p, 0, NaN), bad, 'fb(1,1) is not a number (NaN)'
    'the first fault by rows, 70 columns apart', @() korvalin_run(p, [zeros(1, 69) 300; 200 zeros(1, 69)], zeros(2, 70)), bad, 'r(1,70) = 300 lies outside'
    'an empty module name, not the default module', @() korvalin_run(p, 1, 1, 'Module', ''), bad, '''Module'' must name a module file; got the empty text'
    'a missing module', @() korvalin_run(p, 1, 1, 'Module', '/nonexistent/korvalin.mex'), 'korvalin:hostError', 'cannot load module "/nonexistent/korvalin.mex"'
    'sparse r: its stored elements are not one per row', @() korvalin_run(p, sparse([1; 0]), [0; 0]), bad, 'r must be a full matrix, not sparse; pass full(r)'
    'sparse fb, all zero and nothing stored', @() korvalin_run(p, ones(2000, 1), sparse(2000, 1)), bad, 'fb must be a full matrix, not sparse'
    'a sparse fraction length', @() korvalin_run(p, 1, 1, 'FractionLength', sparse(24)), bad, '''FractionLength'' must be a real integer scalar (full, not sparse)'
    'a sparse Raw flag', @() korvalin_run(p, 1, 1, 'Raw', sparse(true)), bad, '''Raw'' must be true or false'
    'no command', @() korvalin_block(), bad, 'korvalin_block needs a command'
    'an unknown command', @() korvalin_block('jump', h), bad, 'unknown command ''jump'''
    'width 0', @() korvalin_block('create', p, 0), bad, 'width must be at least 1'
    'width 1.5', @() korvalin_block('create', p, 1.5), bad, 'width must be an integer'
    'width as text', @() korvalin_block('create', p, '2'), bad, 'width must be a real integer scalar'
    'step with r too short', @() korvalin_block('step', h, 1, [0; 0]), bad, 'r must be a vector of 2 elements'
    'step with fb a matrix', @() korvalin_block('step', h, [1; 1], zeros(2)), bad, 'fb must be a vector of 2 elements'
    'step without fb', @() korvalin_block('step', h, [1; 1]), bad, 'usage: y = korvalin_block(''step'', h, r, fb)'
    'a double as handle', @() korvalin_block('step', double(h) + 0.5, [1; 1], [0; 0]), handle, 'h must be a block handle, the uint64 scalar'
    'a double handle of the same value', @() korvalin_block('state', double(h)), handle, 'got a double array'
    'a struct as handle', @() korvalin_block('terminate', struct()), handle, 'got a struct array'
    'two handles at once', @() korvalin_block('state', [h h]), handle, 'h must be a block handle'
    'an unknown handle', @() korvalin_block('step', uint64(999999), [1; 1], [0; 0]), handle, 'no block has handle 999999'
    'a terminated handle', @() korvalin_block('step', dead, [1; 1], [0; 0]), handle, sprintf('the block with handle %d has been terminated', dead)
    'terminating twice', @() korvalin_block('terminate', dead), handle, 'has been terminated'
    'a step with sparse r', @() korvalin_block('step', h, sparse([0; 1]), [0; 0]), bad, 'r must be a full matrix, not sparse'
    'a step with sparse fb', @() korvalin_block('step', h, [0; 1], sparse([0; 0])), bad, 'fb must be a full matrix, not sparse'
  };
  failures = 0;
  for i = 1:size(cases, 1)
    failures = failures + expect_error(cases{i, 1}, cases{i, 2}, cases{i, 3}, cases{i, 4}, false);
  end
  % The block whose step was refused still runs.
  y = korvalin_block('step', h, [1; 1], [0; 0]);
  failures = failures + expect_equal('a refused step leaves the block running', y, [0.5; 0.5]);
  korvalin_block('terminate', h);
end

% A sparse dialog parameter reads as its element (1,1), as the same values
% full do; an element not stored is 0. info.Effective says the same.
function failures = check_sparse_parameters()
  failures = 0;
  % {what, Kp as given, Kp full}
  cases = {
    'one stored element', sparse(5), 5
    'element (1,1) not stored: 0, not the first stored one', sparse([0 0.7]), 0
    'nothing stored at all', sparse(1, 1), 0
    'element (1,1) stored among others', sparse([0.25 0; 0 0.75]), 0.25
    'element (1,1) not stored, column 1 holds row 2', sparse([0 0.5; 0.75 0]), 0
  };
  r = [1 -0.5; 0.25 0];
  fb = zeros(2, 2);
  for i = 1:size(cases, 1)
    p = params_of([0 0 0 0 -4 4]);
    p.Kp = cases{i, 2};
    full_p = p;
    full_p.Kp = cases{i, 3};
    try
      [y, ~, info] = korvalin_run(p, r, fb);
      [y_full, ~, info_full] = korvalin_run(full_p, r, fb);
      failures = failures + expect_equal(['sparse Kp, ' cases{i, 1}], y, y_full);
      failures = failures + expect_equal(['sparse Kp in info, ' cases{i, 1}], info.Effective.Kp, info_full.Effective.Kp);
    catch err
      failures = failures + report(['sparse Kp, ' cases{i, 1}], err.message);
    end
  end
end

% The module's mexErrMsgTxt inside a host function: Octave throws its error
% as a C++ exception through the module's frames into the engine's boundary
% in the host function, which takes the text from it. A copy of the module
% under another name raises the gateway's name-mismatch error in the
% registration call. Neither the block nor anything it holds survives the
% error, the text is the module's own, and Octave's lasterr and lastwarn
% are as before.
function failures = check_error_boundary(octave_dir, work)
  failures = 0;
  renamed = fullfile(work, 'renamed.mex');
  copyfile(fullfile(octave_dir, 'korvalin.mex'), renamed);
  p = params_of([0.5 0.25 0 0 -1 1]);
  text = ['error in ''untitled/PID Controller'' (mdlInitializeSizes): S-function name mismatch. Name in source is ' ...
          '"#define S_FUNCTION_NAME korvalin", whereas name of the S-function MEX file is "renamed". ' ...
          'The source needs to be updated'];
  live = korvalin_block('list');
  failures = failures + expect_error('the gateway''s mexErrMsgTxt in registration', ...
      @() korvalin_block('create', p, 2, 'Module', renamed), 'korvalin:blockError', text, true);
  failures = failures + expect_error('the gateway''s mexErrMsgTxt in registration, flags dispatch', ...
      @() korvalin_run(p, ones(2, 2), ones(2, 2), 'Module', renamed, 'Dispatch', 'flags'), 'korvalin:blockError', text, true);
  lasterr('before');
  lastwarn('before', 'suite:before');
  before = resident_kib();
  for i = 1:1000
    try
      korvalin_block('create', p, 2, 'Module', renamed);
    catch
    end
  end
  growth = resident_kib() - before;
  if growth > 1024
    failures = failures + report('1000 raised registrations', sprintf('Octave grew by %d KiB', growth));
  end
  failures = failures + expect_equal('raised registrations leave no block', korvalin_block('list'), live);
  [message, id] = lastwarn();
  failures = failures + expect_equal('raised registrations leave lastwarn', {message, id}, {'before', 'suite:before'});
  h = korvalin_block('create', p, 2);
  y = korvalin_block('step', h, [1; 1], [0; 0]);
  korvalin_block('terminate', h);
  failures = failures + expect_equal('a block after raised registrations runs', y, [0.5; 0.5]);
end

function kib = resident_kib()
  status = fileread('/proc/self/status');
  kib = sscanf(status(strfind(status, 'VmRSS:') + 6:end), '%d', 1);
end

% 10,000 blocks created, stepped and terminated in turn: Octave's resident
% memory stays where it was after the first 300.
function failures = check_cycles_keep_memory()
  failures = 0;
  p = params_of([0.5 0.25 0 0 -1 1]);
  for i = 1:300
    h = korvalin_block('create', p, 4);
    korvalin_block('step', h, ones(4, 1), zeros(4, 1));
    korvalin_block('terminate', h);
  end
  before = resident_kib();
  for i = 1:10000
    h = korvalin_block('create', p, 4, 'Dispatch', 'flags');
    korvalin_block('step', h, ones(4, 1), zeros(4, 1));
    korvalin_block('terminate', h);
  end
  growth = resident_kib() - before;
  if growth > 1024
    failures = report('10,000 create/step/terminate cycles', sprintf('Octave grew by %d KiB', growth));
  end
  failures = failures + expect_equal('cycles leave no block', korvalin_block('list'), zeros(1, 0, 'uint64'));
end

% clear functions terminates every live block: the engine's models close the
% module with the last of them, so the module leaves Octave's address space.
function failures = check_clear_functions_ends_blocks(octave_dir)
  failures = 0;
  p = params_of([0.5 0.25 0 0 -1 1]);
  module = canonicalize_file_name(fullfile(octave_dir, 'korvalin.mex'));
  handles = zeros(1, 3, 'uint64');
  for i = 1:3
    handles(i) = korvalin_block('create', p, 2);
  end
  failures = failures + expect_equal('three live blocks', numel(korvalin_block('list')), 3);
  if isempty(strfind(fileread('/proc/self/maps'), module))
    failures = failures + report('live blocks', 'the module is not mapped while blocks run');
  end
  clear functions;
  if ~isempty(strfind(fileread('/proc/self/maps'), module))
    failures = failures + report('clear functions', 'the module is still mapped: a block outlived it');
  end
  failures = failures + expect_equal('after clear functions', korvalin_block('list'), zeros(1, 0, 'uint64'));
  % A handle from before the clearing drives no block created after it.
  fresh = korvalin_block('create', p, 2);
  for i = 1:3
    failures = failures + expect_error(sprintf('a handle from before clear functions (%d)', i), ...
      @() korvalin_block('step', handles(i), [1; 1], [0; 0]), 'korvalin:badHandle', 'korvalin_block was cleared', false);
  end
  failures = failures + expect_equal('handles stay unique across clear functions', any(handles == fresh), false);
  korvalin_block('terminate', fresh);
  % Leaving Octave with live blocks terminates them on the way out.
  script = sprintf(['addpath(''%s''); p = struct(''Kp'', 0.5, ''Ki'', 0, ''Ksat'', 0, ''Kd'', 0, ''OutLow'', -1, ''OutHigh'', 1); ' ...
                    'h = korvalin_block(''create'', p, 2); korvalin_block(''step'', h, [1; 1], [0; 0]); ' ...
                    'korvalin_block(''create'', p, 3, ''Dispatch'', ''flags''); disp(''live''); exit(0);'], octave_dir);
  [status, text] = system(sprintf('"%s" --norc --no-history --silent --eval "%s"', ...
                                  fullfile(OCTAVE_HOME(), 'bin', 'octave-cli'), script));
  if status ~= 0 || ~strcmp(strtrim(text), 'live')
    failures = failures + report('exit with live blocks', sprintf('status %d, output "%s"', status, text));
  end
end

function failures = korvalin_mex_suite(module_file)
% KORVALIN_MEX_SUITE  The korvalin MEX module as GNU Octave calls it, with
% Octave's own arrays and error mechanism: command-line sizes calls, and
% every fault of their arguments with its exact text. Prints a line for each
% failed check and returns how many failed.
%
% Octave puts the name of the MEX function before the text it receives from
% mexErrMsgTxt: an error message reads "korvalin: " followed by the module's
% text, in err.message and in lasterr alike.

  failures = 0;
  if ~module_found(module_file)
    failures = 1;
    return;
  end
  failures = failures + check_sizes_calls();
  failures = failures + check_argument_faults();
  if failures == 0
    fprintf('korvalin MEX module under Octave %s: all checks passed\n', version());
  else
    fprintf('korvalin MEX module under Octave %s: %d checks failed\n', version(), failures);
  end
end

% The name korvalin must resolve to the module under test, not to some
% other file on Octave's path.
function found = module_found(module_file)
  found = false;
  if ~isfile(module_file)
    fprintf('FAIL: no module file %s\n', module_file);
    return;
  end
  addpath(fileparts(module_file));
  resolved = which('korvalin');
  if exist('korvalin') ~= 3 || ~strcmp(canonical(resolved), canonical(module_file))
    fprintf('FAIL: korvalin resolves to "%s", not to the MEX file %s\n', resolved, module_file);
    return;
  end
  found = true;
end

function path = canonical(path)
  [resolved, status] = canonicalize_file_name(path);
  if status == 0
    path = resolved;
  end
end

% What a command-line sizes call returns: the command-line context has no
% parameter check, so the declaration stops at the parameter count and only
% the count, the interface version and the sizes-call option bit are set.
function sizes = expected_sizes()
  sizes = zeros(38, 1);
  sizes(1 + 7) = 6;          % number of dialog parameters
  sizes(1 + 19) = 5200229;   % interface version
  sizes(1 + 23) = 8192;      % options word: bit 0x2000 of every sizes call
end

function failures = check_sizes_calls()
  % The near-markers carry address 1, where no context can be: a module that
  % took one for a registration marker would crash Octave, failing the run.
  version_above = 5200229 + eps(5200229);
  version_below = 5200229 - eps(5200229);
  % {what the row shows, left-hand count, right-hand arguments}
  cases = {
    'FLAG 0, no dialog parameters',                        1, {[], [], [], 0}
    'six dialog parameters',                               1, {[], [], [], 0, 1, 2, 3, 4, 5, 6}
    'one dialog parameter: the wrong count is not raised', 1, {[], [], [], 0, 1}
    'dialog parameters of any class: none is read',        1, {[], [], [], 0, 'Kp', {1}, struct(), int8(1), true, []}
    'left-hand count 0: the result still becomes ans',     0, {[], [], [], 0}
    'FLAG -0 counts as 0',                                 1, {[], [], [], -0}
    'arguments 1 and 3 are never read',                    1, {'x', [], {1, 2}, 0}
    'marker version one ulp above 5200229: no marker',     1, {[], [1; version_above], [], 0}
    'marker version one ulp below 5200229: no marker',     1, {[], [1; version_below], [], 0}
    'marker with one row: no marker',                      1, {[], [1, 5200229], [], 0}
    'a string as second argument: no marker',             1, {[], 'korvalin', [], 0}
  };
  failures = 0;
  expected = expected_sizes();
  for i = 1:size(cases, 1)
    [what, nout, args] = cases{i, :};
    try
      sizes = call_for_sizes(nout, args);
    catch err
      failures = failures + report(what, sprintf('raised "%s"', err.message));
      continue;
    end
    if ~isa(sizes, 'double') || ~isreal(sizes) || ~isequal(size(sizes), [38 1])
      failures = failures + report(what, sprintf('gave a %s %s array of size %s, not a real 38-by-1 double', ...
                                                 complexity(sizes), class(sizes), mat2str(size(sizes))));
    elseif ~isequal(sizes, expected)
      failures = failures + report(what, differences(sizes, expected));
    end
  end
end

function failures = check_argument_faults()
  label = 'MEX level2 S-function "korvalin"';
  too_few = [label ' must be called with at least 4 right hand arguments'];
  too_many_outputs = [label ' called with too many left hand arguments'];
  not_integer = ['The 4th right hand argument, FLAG, passed to ' label ' must be an integer'];
  invalid_flag = ['Invalid flag passed to ' label];
  % complex() keeps a zero imaginary part; Octave narrows 0 + 0i to a real.
  % {what the row shows, left-hand count, right-hand arguments, the module's text}
  cases = {
    'right-hand count 0',                                   1, {},                                 too_few
    'right-hand count 3',                                   1, {[], [], []},                       too_few
    'right-hand count 3, left-hand 2: count tested first',  2, {[], [], []},                       too_few
    'left-hand count 2',                                    2, {[], [], [], 0},                    too_many_outputs
    'left-hand count 3',                                    3, {[], [], [], 0},                    too_many_outputs
    'left-hand count 2, FLAG 0.5: outputs tested first',    2, {[], [], [], 0.5},                  too_many_outputs
    'FLAG empty',                                           1, {[], [], [], []},                   not_integer
    'FLAG 0-by-1',                                          1, {[], [], [], zeros(0, 1)},          not_integer
    'FLAG with two elements in a row',                      1, {[], [], [], [0 0]},                not_integer
    'FLAG with two elements in a column',                   1, {[], [], [], [0; 0]},               not_integer
    'FLAG 1-by-1-by-2: columns span the trailing dims',     1, {[], [], [], zeros(1, 1, 2)},       not_integer
    'FLAG complex 0',                                       1, {[], [], [], complex(0, 0)},        not_integer
    'FLAG complex with an imaginary part',                  1, {[], [], [], complex(0, 1)},        not_integer
    'FLAG 0.5',                                             1, {[], [], [], 0.5},                  not_integer
    'FLAG -0.5: truncates to 0 but is not 0',               1, {[], [], [], -0.5},                 not_integer
    'FLAG NaN',                                             1, {[], [], [], NaN},                  not_integer
    'FLAG Inf',                                             1, {[], [], [], Inf},                  not_integer
    'FLAG -Inf',                                            1, {[], [], [], -Inf},                 not_integer
    'FLAG 4294967296: its low 32 bits are 0',               1, {[], [], [], 4294967296},           not_integer
    'FLAG 2147483648: one above the int32 range',           1, {[], [], [], 2147483648},           not_integer
    'FLAG -2147483649: one below the int32 range',          1, {[], [], [], -2147483649},          not_integer
    'FLAG int32 0',                                         1, {[], [], [], int32(0)},             not_integer
    'FLAG single 0',                                        1, {[], [], [], single(0)},            not_integer
    'FLAG char',                                            1, {[], [], [], '0'},                  not_integer
    'FLAG logical false',                                   1, {[], [], [], false},                not_integer
    'FLAG a cell holding 0',                                1, {[], [], [], {0}},                  not_integer
    'FLAG 3',                                               1, {[], [], [], 3},                    invalid_flag
    'FLAG 3 with six dialog parameters',                    1, {[], [], [], 3, 1, 2, 3, 4, 5, 6},  invalid_flag
    'FLAG 1',                                               1, {[], [], [], 1},                    invalid_flag
    'FLAG -1',                                              1, {[], [], [], -1},                   invalid_flag
    'FLAG 2147483647: the highest int32 is an integer',     1, {[], [], [], 2147483647},           invalid_flag
    'FLAG -2147483648: the lowest int32 is an integer',     1, {[], [], [], -2147483648},          invalid_flag
    'FLAG 3, left-hand count 0',                            0, {[], [], [], 3},                    invalid_flag
  };
  failures = 0;
  for i = 1:size(cases, 1)
    [what, nout, args, text] = cases{i, :};
    expected = ['korvalin: ' text];
    lasterr('');
    raised = false;
    try
      call_for_sizes(nout, args);
    catch err
      raised = true;
    end
    if ~raised
      failures = failures + report(what, sprintf('raised no error; expected "%s"', expected));
    elseif ~strcmp(err.message, expected)
      failures = failures + report(what, sprintf('raised "%s"; expected "%s"', err.message, expected));
    elseif ~strcmp(lasterr(), expected)
      failures = failures + report(what, sprintf('left lasterr "%s"; expected "%s"', lasterr(), expected));
    end
  end
end

% Calls the module with the left-hand count asked for and gives back its
% first result (for a left-hand count of 0, what Octave put in ans).
function sizes = call_for_sizes(nout, args)
  sizes = [];
  switch nout
    case 0
      korvalin(args{:});
      sizes = ans;
    case 1
      sizes = korvalin(args{:});
    otherwise
      results = cell(1, nout);
      [results{:}] = korvalin(args{:});
      sizes = results{1};
  end
end

function text = differences(sizes, expected)
  wrong = find(sizes ~= expected);
  parts = arrayfun(@(i) sprintf('element %d is %.17g, not %.17g', i - 1, sizes(i), expected(i)), ...
                   wrong(:)', 'UniformOutput', false);
  text = strjoin(parts, '; ');
end

function text = complexity(value)
  if isnumeric(value) && ~isreal(value)
    text = 'complex';
  else
    text = 'real';
  end
end

function failed = report(what, detail)
  fprintf('FAIL: %s: %s\n', what, detail);
  failed = 1;
end

function failures = korvalin_robustness(module_file)
% KORVALIN_ROBUSTNESS  Every class and shape that Octave can pass, in every
% argument position of korvalin(...): each call must give the sizes vector or
% raise the module's error, with the outcome that the argument's class, shape
% and value call for, and must never take Octave down. Octave aborts the whole
% process when a module asks for the data of a function handle or an object,
% so a module that reads an argument before it looks at its class ends this
% run with a crash, which fails it. Prints a line for each failed check and
% returns how many failed.
%
%   octave-cli --norc --no-history run_korvalin_robustness.m MODULE_FILE

  failures = 0;
  addpath(fileparts(module_file));
  if exist('korvalin') ~= 3
    fprintf('FAIL: no MEX function korvalin in %s\n', module_file);
    failures = 1;
    return;
  end
  values = argument_table();
  calls = 0;
  for i = 1:size(values, 1)
    [what, value, as_flag, as_marker] = values{i, :};
    % {where the value goes, the arguments, the outcome expected}
    placements = {
      'argument 1',                  {value, [], [], 0},          'sizes'
      'argument 2',                  {[], value, [], 0},          as_marker
      'argument 3',                  {[], [], value, 0},          'sizes'
      'argument 4 (FLAG)',           {[], [], [], value},         as_flag
      'argument 5 (a parameter)',    {[], [], [], 0, value},      'sizes'
      'argument 10 (a parameter)',   [{[], [], [], 0}, repmat({value}, 1, 6)], 'sizes'
      'every one of 4 arguments',    {value, value, value, value}, as_flag
      'the only argument',           {value},                     'too_few'
    };
    for j = 1:size(placements, 1)
      [where, args, expected] = placements{j, :};
      failures = failures + check_call(sprintf('%s as %s', what, where), args, expected);
      calls = calls + 1;
    end
  end
  failures = failures + check_call('no argument at all', {}, 'too_few');
  calls = calls + 1;
  if failures == 0
    fprintf('korvalin robustness under Octave %s: %d values, %d calls, all as expected\n', ...
            version(), size(values, 1), calls);
  else
    fprintf('korvalin robustness under Octave %s: %d of %d calls failed\n', version(), failures, calls);
  end
end

% {what the value is, the value, the outcome as FLAG, the outcome as argument 2}
% Outcomes: 'sizes' (the command-line sizes vector), 'not_integer' and
% 'invalid_flag' (the two FLAG errors), 'bad_address' (a registration marker
% whose context address cannot be a context). Only a full, real double array
% with 2 rows whose second element is 5200229 is a marker; no row below holds
% a marker with an address where a context could be, which would crash
% Octave by design.
function values = argument_table()
  version_word = 5200229;
  map = containers.Map();
  map('k') = 1;
  values = {
    'double []',                            [],                          'not_integer',  'sizes'
    'double 0-by-3',                        zeros(0, 3),                 'not_integer',  'sizes'
    'double 2-by-0',                        zeros(2, 0),                 'not_integer',  'sizes'
    'double 2-by-0-by-3',                   zeros(2, 0, 3),              'not_integer',  'sizes'
    'double 0',                             0,                           'sizes',        'sizes'
    'double -0',                            -0,                          'sizes',        'sizes'
    'double 3',                             3,                           'invalid_flag', 'sizes'
    'double 0.5',                           0.5,                         'not_integer',  'sizes'
    'double NaN',                           NaN,                         'not_integer',  'sizes'
    'double -Inf',                          -Inf,                        'not_integer',  'sizes'
    'double 2^64',                          2^64,                        'not_integer',  'sizes'
    'double 5200229',                       version_word,                'invalid_flag', 'sizes'
    'double [1 5200229]: one row',          [1 version_word],            'not_integer',  'sizes'
    'double 2-by-3 of random values',       rand(2, 3),                  'not_integer',  'sizes'
    'double 2-by-1-by-2 of ones',           ones(2, 1, 2),               'not_integer',  'sizes'
    'double 1-by-1-by-2',                   zeros(1, 1, 2),              'not_integer',  'sizes'
    'double 3-by-3-by-3 magic layers',      repmat(magic(3), [1 1 3]),   'not_integer',  'sizes'
    'range 1:3',                            1:3,                         'not_integer',  'sizes'
    'marker at address 0',                  [0; version_word],           'not_integer',  'bad_address'
    'marker at address -1',                 [-1; version_word],          'not_integer',  'bad_address'
    'marker at address 0.5',                [0.5; version_word],         'not_integer',  'bad_address'
    'marker at address NaN',                [NaN; version_word],         'not_integer',  'bad_address'
    'marker at address Inf',                [Inf; version_word],         'not_integer',  'bad_address'
    'marker at address 2^64',               [2^64; version_word],        'not_integer',  'bad_address'
    'marker 2-by-3 at address -1',          [-1 0 0; version_word 0 0],  'not_integer',  'bad_address'
    'marker 2-by-1-by-2 at address 0',      cat(3, [0; version_word], [0; 0]), 'not_integer', 'bad_address'
    'complex 0',                            complex(0, 0),               'not_integer',  'sizes'
    'complex 1+2i',                         1 + 2i,                      'not_integer',  'sizes'
    'complex marker-shaped [1; 5200229]',   complex([1; version_word], [0; 0]), 'not_integer', 'sizes'
    'single 0',                             single(0),                   'not_integer',  'sizes'
    'single marker-shaped [1; 5200229]',    single([1; version_word]),   'not_integer',  'sizes'
    'int8 0',                               int8(0),                     'not_integer',  'sizes'
    'uint8 2-by-1',                         uint8([1; 2]),               'not_integer',  'sizes'
    'int16 2-by-1',                         int16([1; 2]),               'not_integer',  'sizes'
    'uint16 0',                             uint16(0),                   'not_integer',  'sizes'
    'int32 marker-shaped [1; 5200229]',     int32([1; version_word]),    'not_integer',  'sizes'
    'uint32 0',                             uint32(0),                   'not_integer',  'sizes'
    'int64 marker-shaped [1; 5200229]',     int64([1; version_word]),    'not_integer',  'sizes'
    'uint64 2-by-1-by-2',                   uint64(ones(2, 1, 2)),       'not_integer',  'sizes'
    'int32 2-by-0',                         int32(zeros(2, 0)),          'not_integer',  'sizes'
    'logical false',                        false,                       'not_integer',  'sizes'
    'logical [true; true]',                 [true; true],                'not_integer',  'sizes'
    'logical 2-by-0',                       false(2, 0),                 'not_integer',  'sizes'
    'char ''0''',                           '0',                         'not_integer',  'sizes'
    'char ''''',                            '',                          'not_integer',  'sizes'
    'char 2-by-2',                          ['ab'; 'cd'],                'not_integer',  'sizes'
    'cell {}',                              {},                          'not_integer',  'sizes'
    'cell {0}',                             {0},                         'not_integer',  'sizes'
    'cell {1; 5200229}',                    {1; version_word},           'not_integer',  'sizes'
    'cell 2-by-1-by-2',                     cell(2, 1, 2),               'not_integer',  'sizes'
    'struct 1-by-1 without fields',         struct(),                    'not_integer',  'sizes'
    'struct 0-by-0',                        struct([]),                  'not_integer',  'sizes'
    'struct 2-by-1 without fields',         repmat(struct(), 2, 1),      'not_integer',  'sizes'
    'struct 2-by-1 with a field',           struct('a', {1; version_word}), 'not_integer', 'sizes'
    'function handle @sin',                 @sin,                        'not_integer',  'sizes'
    'anonymous function',                   @(x) x + 1,                  'not_integer',  'sizes'
    'object containers.Map()',              containers.Map(),            'not_integer',  'sizes'
    'object containers.Map with a key',     map,                         'not_integer',  'sizes'
    'sparse 0',                             sparse(0),                   'not_integer',  'sizes'
    'sparse 1',                             sparse(1),                   'not_integer',  'sizes'
    'sparse 2-by-1, all zero',              sparse(2, 1),                'not_integer',  'sizes'
    'sparse [0; 5200229]',                  sparse([0; version_word]),   'not_integer',  'sizes'
    'sparse [1; 5200229]',                  sparse([1; version_word]),   'not_integer',  'sizes'
    'sparse 2-by-3 with one element',       sparse(2, 3, 7),             'not_integer',  'sizes'
    'sparse complex 2-by-1',                sparse([1i; version_word]),  'not_integer',  'sizes'
    'sparse logical 2-by-1',                sparse([true; false]),       'not_integer',  'sizes'
  };
end

% One call with one result asked for, checked against the outcome expected.
function failed = check_call(what, args, expected)
  label = 'MEX level2 S-function "korvalin"';
  texts = struct( ...
    'too_few', ['korvalin: ' label ' must be called with at least 4 right hand arguments'], ...
    'not_integer', ['korvalin: The 4th right hand argument, FLAG, passed to ' label ' must be an integer'], ...
    'invalid_flag', ['korvalin: Invalid flag passed to ' label], ...
    'bad_address', ['korvalin: The context address in the registration marker passed to ' label ...
                    ' is not valid']);
  failed = 0;
  try
    sizes = korvalin(args{:});
  catch err
    if strcmp(expected, 'sizes')
      failed = report(what, sprintf('raised "%s"; expected the sizes vector', err.message));
    elseif ~strcmp(err.message, texts.(expected))
      failed = report(what, sprintf('raised "%s"; expected "%s"', err.message, texts.(expected)));
    end
    return;
  end
  if ~strcmp(expected, 'sizes')
    failed = report(what, sprintf('gave a result; expected "%s"', texts.(expected)));
  elseif ~isa(sizes, 'double') || ~isreal(sizes) || issparse(sizes) || ~isequal(size(sizes), [38 1])
    failed = report(what, sprintf('gave a %s array of size %s, not a real 38-by-1 double', ...
                                  class(sizes), mat2str(size(sizes))));
  elseif ~isequal(find(sizes)', [8 20 24]) || ~isequal(sizes([8 20 24])', [6 5200229 8192])
    failed = report(what, sprintf('gave %s, not the command-line sizes vector', mat2str(sizes')));
  end
end

function failed = report(what, detail)
  fprintf('FAIL: %s: %s\n', what, detail);
  failed = 1;
end

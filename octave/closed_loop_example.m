% The closed loop of the README: the block korvalin stepped from Octave
% around a first-order plant written here, and its plot.
%   octave-cli --norc octave/closed_loop_example.m build/octave docs/octave-closed-loop.svg
% Needs Octave's gnuplot graphics toolkit (Debian package gnuplot-nox) for the plot.

arguments = argv();
addpath(arguments{1});

p = struct('Kp', 0.6, 'Ki', 0.08, 'Ksat', 0.5, 'Kd', 0.2, 'OutLow', -1.5, 'OutHigh', 1.5);
h = korvalin_block('create', p, 1);          % one element, Q24
a = 1 - 1/8;  b = 2/8;                        % plant: gain 2, time constant 8 steps
x = 0;  n = 120;  r = [zeros(10, 1); 0.75 * ones(n - 10, 1)];
y = zeros(n, 1);  fb = zeros(n, 1);
for k = 1:n
  fb(k) = x;                                  % the plant's output after the last step
  y(k) = korvalin_block('step', h, r(k), fb(k));
  x = a * x + b * y(k);
end
korvalin_block('terminate', h);

graphics_toolkit('gnuplot');
figure('visible', 'off');
k = 0:n - 1;
plot(k, r, 'k--', 'linewidth', 1.5, k, fb, 'b-', 'linewidth', 2, k, y, 'r-', 'linewidth', 2);
ylim([-0.05 1.7]);
xlabel('step');
ylabel('value');
title('korvalin stepped from Octave around a first-order plant (Q24)');
legend('reference r', 'plant output fb', 'controller output y', 'location', 'northeast');
grid on;
print(arguments{2}, '-dsvg', '-S800,450');

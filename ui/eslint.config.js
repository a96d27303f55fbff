import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const VIEW_FOLDERS = ['scan', 'audit', 'inspector', 'academy', 'community', 'account'];

// Imports run one way: engine, api and components below views, views below app; views never
// reach into each other's folders.
const zones = [
  { target: './src/engine', from: ['./src/api', './src/app', './src/views', './src/components', './src/i18n'] },
  { target: './src/api', from: ['./src/app', './src/views', './src/components'] },
  { target: './src/components', from: ['./src/app', './src/views', './src/api'] },
  // Views may name the app's state and action types, nothing else from app/.
  {
    target: './src/views',
    from: './src/app',
    except: ['./appReducer.ts'],
  },
  ...VIEW_FOLDERS.map((name) => ({
    target: `./src/views/${name}`,
    from: VIEW_FOLDERS.filter((other) => other !== name).map((other) => `./src/views/${other}`),
  })),
];

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'test-results'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { import: importPlugin, 'react-hooks': reactHooks },
    settings: { 'import/resolver': { node: { extensions: ['.ts', '.tsx', '.js'] } } },
    rules: {
      'import/no-restricted-paths': ['error', { zones }],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-non-null-assertion': 'off',
    },
  },
  {
    files: ['scripts/**/*.mjs'],
    languageOptions: { globals: globals.node },
  },
);
